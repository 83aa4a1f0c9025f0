/*
 * Turns key file names into parsed OpenSSL objects and reads a file only when no kept entry fits
 * it. Certificate and PrivateKey both go through Cached, which stamps the file, looks up its
 * device and inode under the mutex and, on a miss, calls ReadKeyFile and then the parser it was
 * given. Both parsers try PEM first and DER second. The two maps share one mutex, so parsing a key
 * also holds up a certificate lookup.
 */
#include "TKeyFileCache.h"
#include "OpenSslPtr.h"

#include "base/EDodedizError.h"

#include <cerrno>
#include <cstring>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>

namespace dodediz::encrypt {

namespace {

// Certificates and keys are a few kilobytes; anything far larger is the
// wrong file, and reading it whole would only waste memory.
constexpr std::size_t MaxKeyFileSize = 1 << 20;

TFileContent ReadKeyFile(const std::string& fileName)
{
    try {
        return ReadFileContent(fileName, { TLinkRule::Follow, MaxKeyFileSize });
    } catch (const EFileError& error) {
        if (error.GetStage() == TFileStage::Open)
            throw EDodedizError("Unable to open file \"" + fileName + "\": " + error.Reason());
        if (error.GetSystemError() == EFBIG)
            throw EDodedizError::Format("\"%s\" is too large to be a certificate or key file", fileName);
        throw EDodedizError("Unable to read file \"" + fileName + "\": " + error.Reason());
    }
}

// The key's bytes are wiped when the object goes, however it goes.
class TWipedBytes {
public:
    explicit TWipedBytes(std::string& bytes)
        : FBytes(bytes)
    {
    }
    // Works on the caller's string through a reference, so the string must outlive this object.
    ~TWipedBytes() { OPENSSL_cleanse(FBytes.data(), FBytes.size()); }
    TWipedBytes(const TWipedBytes&) = delete;
    TWipedBytes& operator=(const TWipedBytes&) = delete;

private:
    std::string& FBytes;
};

std::shared_ptr<X509> ParseCertificate(const std::string& fileName, const std::string& bytes)
{
    X509* cert = PEM_read_bio_X509(MemoryBio(bytes).get(), nullptr, nullptr, nullptr);
    if (!cert) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        cert = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()));
    }
    // A failed PEM attempt leaves errors in the thread's queue even when DER then succeeds; left
    // there, they could be taken for a later call's failure.
    ERR_clear_error();
    if (!cert)
        throw EDodedizError::Format("\"%s\" holds no certificate", fileName);
    return std::shared_ptr<X509>(cert, TOpenSslFree<X509_free>());
}

// Asked records that OpenSSL wanted a passphrase, which is how ParsePrivateKey tells an encrypted
// key from a file that holds no key.
struct TPassphraseRequest {
    const char* Passphrase = nullptr;
    bool Asked = false;
};

int GivePassphrase(char* buffer, int size, int /*rwflag*/, void* userData)
{
    auto* request = static_cast<TPassphraseRequest*>(userData);
    request->Asked = true;
    if (!request->Passphrase)
        return -1;
    std::size_t length = std::strlen(request->Passphrase);
    // A passphrase longer than the buffer is refused, not cut: a shortened one would only fail
    // later as a wrong one.
    if (size < 0 || length > static_cast<std::size_t>(size))
        return -1;
    std::memcpy(buffer, request->Passphrase, length);
    return static_cast<int>(length);
}

std::shared_ptr<EVP_PKEY> ParsePrivateKey(const std::string& fileName, const std::string& bytes, const char* passphrase)
{
    TPassphraseRequest request { passphrase };
    EVP_PKEY* key = PEM_read_bio_PrivateKey(MemoryBio(bytes).get(), nullptr, GivePassphrase, &request);
    // Once a passphrase was asked for, the file is an encrypted PEM key, and trying it as DER
    // could only hide the real cause.
    if (!key && !request.Asked) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(bytes.size()));
    }
    ERR_clear_error();
    if (key)
        return std::shared_ptr<EVP_PKEY>(key, TOpenSslFree<EVP_PKEY_free>());
    if (request.Asked && !passphrase)
        throw EDodedizError::Format(
            "\"%s\" is an encrypted private key: set DODEDIZ_KEY_PASSPHRASE to its passphrase", fileName);
    if (request.Asked)
        throw EDodedizError::Format(
            "\"%s\" could not be decrypted with the passphrase in DODEDIZ_KEY_PASSPHRASE", fileName);
    throw EDodedizError::Format("\"%s\" holds no private key", fileName);
}

// The value kept for the file as it is now, or the file read and parsed
// again. Parsing happens under the lock: it is rare, and a second thread
// waiting for the same file then finds it parsed.
template<class T, class Parse>
std::pair<std::shared_ptr<T>, TFileStamp> Cached(
    std::mutex& mutex, auto& entries, std::size_t maxEntries, const std::string& fileName, Parse parse)
{
    // Taken before the lock, so threads do not queue for the file system call.
    std::optional<TFileStamp> now = StampOfFile(fileName);
    std::lock_guard lock(mutex);
    if (now) {
        auto found = entries.find({ now->Device, now->Inode });
        if (found != entries.end() && found->second.Stamp.SameContent(*now))
            return { found->second.Value, *now };
    }
    // Anything odd about the file (gone, not a regular file) is reported
    // by the read itself.
    TFileContent content = ReadKeyFile(fileName);
    // Declared after content, so it is destroyed first and wipes the bytes while the string still
    // owns them, also when parse throws.
    TWipedBytes wipe(content.Bytes);
    // A parse that throws stores nothing, so a bad file is read again at the next call.
    std::shared_ptr<T> value = parse(content.Bytes);
    // With 64 entries held, the next miss empties the map and leaves one. Objects already handed
    // out live on through their shared_ptr.
    if (entries.size() >= maxEntries)
        entries.clear();
    // Stored under the stamp that came with the bytes, not the earlier one: the file may have been
    // replaced while this thread waited for the lock.
    entries[{ content.Stamp.Device, content.Stamp.Inode }] = { content.Stamp, value };
    return { value, content.Stamp };
}

} // namespace

TKeyFileCache::TCertificate TKeyFileCache::Certificate(const std::string& fileName)
{
    auto [cert, stamp] = Cached<X509>(FMutex, FCertificates, MaxEntries, fileName,
        [&fileName](const std::string& bytes) { return ParseCertificate(fileName, bytes); });
    return { cert, stamp };
}

TKeyFileCache::TPrivateKey TKeyFileCache::PrivateKey(const std::string& fileName, const char* passphrase)
{
    auto [key, stamp] = Cached<EVP_PKEY>(FMutex, FKeys, MaxEntries, fileName,
        [&fileName, passphrase](const std::string& bytes) { return ParsePrivateKey(fileName, bytes, passphrase); });
    return { key, stamp };
}

} // namespace dodediz::encrypt
