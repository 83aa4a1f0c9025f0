/*
 * Finds the PayPal client id and secret and stores them. A search asks the environment variables
 * first, then the secret store, then the credentials files, and stops at the first that has
 * something to say. A store that cannot be used is only noted, so the files still get their turn,
 * while half a pair of variables or a file that fails its checks ends the search with an error.
 * What is written to a file goes out in the form the parser here reads back, and buffers that held
 * the secret are wiped on the way.
 */
#include "links/TPayPalCredentials.h"

#include "base/AsciiText.h"
#include "base/EDodedizError.h"
#include "links/ISecretStore.h"
#include "platform/FileAccess.h"
#include "platform/ProcessHardening.h"
#include "platform/TDescriptor.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#else
#include <direct.h>
#endif

#include <openssl/crypto.h>

namespace dodediz {

namespace {

constexpr const char* IdVariable = "DODEDIZ_PAYPAL_CLIENT_ID";
constexpr const char* SecretName = "DODEDIZ_PAYPAL_CLIENT_SECRET";
// A credentials file is two short lines.
constexpr std::size_t MaxFileSize = std::size_t { 64 } * 1024;

// An unset variable and a blank one both come back empty, so callers need only test for empty.
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(TrimBlanksAndControls(value)) : std::string();
}

// The credentials' variables, which the program took out of its
// environment at its start.
std::string CredentialVariable(const char* name)
{
    const std::optional<std::string> value = SecretVariable(name);
    return value ? std::string(TrimBlanksAndControls(*value)) : std::string();
}

// Being [[noreturn]], it may end a branch of a function that returns a value, as in the catch
// blocks and checks of the readers below.
[[noreturn]] void Refuse(const std::string& fileName, const std::string& reason)
{
    throw EDodedizError("the PayPal credentials file \"" + fileName + "\" " + reason);
}

// The file's bytes, or nothing when there is none.
#ifdef _WIN32
// On Windows the file lives in the user's own profile, which others cannot
// read: its owner and mode bits are not asked.
std::optional<std::string> ReadPrivateFile(const std::string& fileName)
{
    try {
        return ReadWholeFile(fileName, { TLinkRule::Refuse, MaxFileSize });
    } catch (const EFileError& error) {
        // Only a missing file counts as "none" and lets the search go on; every other error ends
        // it.
        if (error.GetSystemError() == ENOENT)
            return std::nullopt;
        if (error.GetSystemError() == EFBIG)
            Refuse(fileName, "is too large to be a credentials file");
        Refuse(fileName, "cannot be read: " + error.Reason());
    }
}
#else
// Opens first and asks the open descriptor, not the name, for type, owner, mode and size, so the
// checks and the read concern the same file even if the name is replaced meanwhile.
std::optional<std::string> ReadPrivateFile(const std::string& fileName)
{
    // Never through a link, never blocking on a FIFO.
    TDescriptor file(::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.IsOpen()) {
        const int error = errno;
        // A symbolic link is not ENOENT: O_NOFOLLOW makes open fail with another error, which is
        // refused below.
        if (error == ENOENT)
            return std::nullopt;
        Refuse(fileName, "cannot be read: " + std::generic_category().message(error));
    }
    struct stat status { };
    // With O_NONBLOCK a FIFO opens at once, and a directory opens for reading too; both are turned
    // away here, before any read.
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        Refuse(fileName, "is not a regular file");
    if (status.st_uid != ::geteuid())
        Refuse(fileName, "belongs to another user: it is not used");
    // Any group or other bit refuses the file, execute included: 0600 and 0400 pass, 0640 leaves
    // 0040 and does not.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        Refuse(fileName, "may be read or written by others: it is not used (chmod 600 it)");
    // Checked before the buffer is allocated from this size; exactly 65536 bytes still pass.
    if (static_cast<std::size_t>(status.st_size) > MaxFileSize)
        Refuse(fileName, "is too large to be a credentials file");
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    // One read may give fewer bytes than asked for, so it goes on from `done`. Bytes added to the
    // file after fstat are not read.
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    // A file that shrank after fstat leaves zero bytes at the end of the buffer; they are cut off
    // here.
    bytes.resize(done);
    return bytes;
}
#endif

// The credentials of a file's lines, or fails naming the file.
TPayPalCredentials FromFile(const std::string& fileName, std::string bytes)
{
    TPayPalCredentials credentials;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = TrimBlanksAndControls(rest.substr(0, end));
        // A last line without a newline must empty `rest` explicitly: npos + 1 wraps to 0, and the
        // same line would be read for ever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string_view::npos)
            continue;
        // Split at the first '=', so a value may hold more of them: "client_secret=ab=cd" gives
        // "ab=cd". Unknown names are ignored, and of a repeated name the last line wins.
        const std::string_view name = TrimBlanksAndControls(line.substr(0, equals));
        const std::string_view value = TrimBlanksAndControls(line.substr(equals + 1));
        if (name == "client_id")
            credentials.ClientId = value;
        else if (name == "client_secret")
            credentials.ClientSecret = value;
    }
    // Wiped before the check below, which may throw. The views into `bytes` are of no use from
    // here on; the credentials hold their own copies.
    WipeSecret(bytes);
    if (credentials.ClientId.empty() || credentials.ClientSecret.empty())
        Refuse(fileName, "needs a client_id=... and a client_secret=... line");
    credentials.Source = fileName;
    return credentials;
}

// A relative XDG_CONFIG_HOME is treated like an unset one: with "conf" there and HOME=/home/u the
// result is /home/u/.config/dodediz.
std::string ConfigFolder()
{
#ifdef _WIN32
    if (const std::string appData = Environment("APPDATA"); !appData.empty())
        return appData + "\\dodediz";
#endif
    std::string folder = Environment("XDG_CONFIG_HOME");
    if (folder.empty() || folder[0] != '/')
        folder = Environment("HOME") + "/.config";
    return folder + "/dodediz";
}

// Makes the folder and the folders above it, for their owner alone, where
// they are missing.
void MakeFolder(const std::string& folder)
{
    // Goes up until a parent exists, then makes the folders on the way back down. `parent > 0`
    // ends the climb at the root: for "/a" the separator is at 0.
    const std::size_t parent = folder.find_last_of("/\\");
    if (parent != std::string::npos && parent > 0 && !StampOfFile(folder.substr(0, parent))
        && !IdentityOfFile(folder.substr(0, parent), TLinkRule::Follow))
        MakeFolder(folder.substr(0, parent));
#ifdef _WIN32
    // EEXIST is no failure: the folder may have been there already, or another process made it
    // just now.
    if (_mkdir(folder.c_str()) != 0 && errno != EEXIST)
#else
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
#endif
        throw EDodedizError("cannot make the folder \"" + folder + "\": " + std::generic_category().message(errno));
}

} // namespace

void WipeSecret(std::string& secret) noexcept
{
    // Cleansed before clear(), which would set the size to 0 and leave nothing to overwrite. A
    // plain memset on a string about to die could be optimized away; OPENSSL_cleanse is not.
    if (!secret.empty())
        OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

bool TPayPalCredentials::InEnvironment()
{
    // One variable alone is enough, as in Find, which then fails for want of the other.
    return !CredentialVariable(IdVariable).empty() || !CredentialVariable(SecretName).empty();
}

std::string TPayPalCredentials::FileName(TPayPalEnvironment environment)
{
#ifdef _WIN32
    // Follows the branch ConfigFolder takes, which joins with a backslash only when APPDATA is
    // set.
    const char separator = Environment("APPDATA").empty() ? '/' : '\\';
#else
    const char separator = '/';
#endif
    return ConfigFolder() + separator
        + (environment == TPayPalEnvironment::Sandbox ? "paypal-credentials-sandbox" : "paypal-credentials");
}

TCredentialSearch TPayPalCredentials::Find(TPayPalEnvironment environment, ISecretStore* store)
{
    TCredentialSearch search;
    TPayPalCredentials credentials;
    credentials.ClientId = CredentialVariable(IdVariable);
    credentials.ClientSecret = CredentialVariable(SecretName);
    if (!credentials.ClientId.empty() || !credentials.ClientSecret.empty()) {
        // Half a pair fails instead of falling through, so an id from one place is never joined
        // with a secret from another.
        if (credentials.ClientId.empty() || credentials.ClientSecret.empty())
            throw EDodedizError(std::string("set both ") + IdVariable + " and " + SecretName);
        credentials.Source = SecretName;
        search.Found = std::move(credentials);
        return search;
    }

    if (store) {
        try {
            if (auto stored = store->Read(environment)) {
                credentials.ClientId = stored->ClientId;
                credentials.ClientSecret = stored->ClientSecret;
                WipeSecret(stored->ClientSecret);
                credentials.Source = store->Name();
                search.Found = std::move(credentials);
                return search;
            }
            // Reached only when the store could be read and held no entry; a found entry has
            // returned above.
            search.StoreAnswered = true;
        } catch (const ESecretStoreUnavailable& error) {
            search.StoreProblem = error.Message();
        }
    }

    // The sandbox's own file, else the one file that served both before
    // each environment had its own.
    std::vector<std::string> files { FileName(environment) };
    if (environment == TPayPalEnvironment::Sandbox)
        files.push_back(FileName(TPayPalEnvironment::Live));
    // The first file that exists decides: a sandbox file that is refused fails the search, and the
    // second one is not tried.
    for (const std::string& fileName : files) {
        if (auto bytes = ReadPrivateFile(fileName)) {
            search.Found = FromFile(fileName, std::move(*bytes));
            return search;
        }
    }
    std::string text = std::string("no PayPal credentials for the ") + EnvironmentName(environment) + " site: ";
    // Login is advised only where the store has just answered; otherwise the store's own problem,
    // if there is one, takes that place in the message.
    if (search.StoreAnswered)
        text += "run dodediz-job login, or ";
    else if (!search.StoreProblem.empty())
        text += search.StoreProblem + "; ";
    text += std::string("set ") + IdVariable + " and " + SecretName
        + ", or write client_id=... and client_secret=... into \"" + FileName(environment) + "\"";
#ifndef _WIN32
    text += " (chmod 600; dodediz-job login --file writes it)";
#else
    text += " (dodediz-job login --file writes it)";
#endif
    search.Missing = std::move(text);
    return search;
}

TPayPalCredentials TPayPalCredentials::Load(TPayPalEnvironment environment, ISecretStore* store)
{
    TCredentialSearch search = Find(environment, store);
    if (!search.Found)
        throw EDodedizError(search.Missing);
    return std::move(*search.Found);
}

void TPayPalCredentials::WriteFile(
    TPayPalEnvironment environment, const std::string& clientId, const std::string& secret)
{
    const std::string fileName = FileName(environment);
    // Done before the text with the secret is built, so a failure here leaves no such buffer
    // behind.
    MakeFolder(ConfigFolder());
    std::string text = "# PayPal REST app (" + std::string(EnvironmentName(environment))
        + "), written by dodediz-job login\n" + "client_id=" + clientId + "\nclient_secret=" + secret + "\n";
    try {
        TWriteOptions options;
        options.Links = TLinkRule::Refuse;
        options.OwnerOnly = true;
        WriteFileAtomically(fileName, text, options);
    } catch (const EFileError& error) {
        WipeSecret(text);
        throw EDodedizError("cannot write \"" + fileName + "\": " + error.Reason());
    }
    WipeSecret(text);
}

std::string TPayPalCredentials::Keep(TPayPalEnvironment environment, ISecretStore* store, bool fileIfNoStore) const
{
    try {
        // No store is thrown as an unavailable one, so the handler below decides both cases alike:
        // pass the error on, or write the file.
        if (!store)
            throw ESecretStoreUnavailable(ESecretStoreUnavailable::TReason::Absent, "no secret store is used here");
        store->Write(environment, { ClientId, ClientSecret });
        return store->Name();
    } catch (const ESecretStoreUnavailable&) {
        if (!fileIfNoStore)
            throw;
    }
    WriteFile(environment, ClientId, ClientSecret);
    return FileName(environment);
}

} // namespace dodediz
