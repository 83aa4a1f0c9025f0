#pragma once

#include "platform/FileAccess.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace dodediz::encrypt {

// Certificates and private keys read from their files, kept while each file
// stays as it was: a file is read and parsed again only when its identity,
// size, modification time or change time changed. The change time is set
// by the system at every write and no user can set it back, so a key
// copied over the old one and given its old dates is still read again. Every method may be called from
// several threads at once; what it returns stays valid while it is held,
// even when the file changes meanwhile.
class TKeyFileCache {
public:
    struct TCertificate {
        std::shared_ptr<X509> Cert;
        TFileStamp Stamp; // of the file as it is now
    };
    struct TPrivateKey {
        std::shared_ptr<EVP_PKEY> Key;
        TFileStamp Stamp;
    };

    // Fail with EDodedizError naming the file, as the tool reports it.
    TCertificate Certificate(const std::string& fileName);
    // An encrypted key is opened with `passphrase` (nullptr when none is
    // set); a cache serves one passphrase only.
    TPrivateKey PrivateKey(const std::string& fileName, const char* passphrase);

private:
    // Beyond this many files the cache starts afresh.
    static constexpr std::size_t MaxEntries = 64;

    using TIdentity = std::pair<std::uint64_t, std::uint64_t>;
    template<class T> struct TEntry {
        TFileStamp Stamp;
        std::shared_ptr<T> Value;
    };

    std::mutex FMutex;
    std::map<TIdentity, TEntry<X509>> FCertificates;
    std::map<TIdentity, TEntry<EVP_PKEY>> FKeys;
};

} // namespace dodediz::encrypt
