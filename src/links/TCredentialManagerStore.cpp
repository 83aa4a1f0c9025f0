/*
 * Keeps one generic credential per PayPal environment through the Win32 credential calls. Read,
 * Write and Remove find their entry by the name TargetName builds, and hold no state between
 * calls. For Read and Remove a missing entry is an ordinary result; other failures go through
 * Fail, which throws ESecretStoreUnavailable.
 */
#include "links/TCredentialManagerStore.h"

#ifdef _WIN32

#include "platform/windows/WindowsText.h"

#include <memory>
#include <string>

#include <windows.h>

#include <wincred.h>

namespace dodediz {

namespace {

// CredReadW allocates the credential with its strings and blob as one block, which has to go back
// through CredFree.
struct TCredentialFree {
    void operator()(PCREDENTIALW credential) const { CredFree(credential); }
};

// The key by which stored entries are found again: with another text here, entries already kept
// would no longer be found.
std::wstring TargetName(TPayPalEnvironment environment)
{
    return L"Dodediz/PayPal REST app/" + WideFromUtf8(EnvironmentName(environment));
}

// Worded to follow "could not": "read" and Sandbox give "read the sandbox PayPal credentials".
std::string Doing(const char* verb, TPayPalEnvironment environment)
{
    return std::string(verb) + " the " + EnvironmentName(environment) + " PayPal credentials";
}

// The system's own words for the error, on one line.
std::string SystemMessage(DWORD error)
{
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // here, hence the cast of a pointer to a pointer. It stays null on failure, which LocalFree
    // accepts.
    wchar_t* text = nullptr;
    const DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? Utf8FromWide(std::wstring_view(text, length)) : std::string();
    LocalFree(text);
    // System messages tend to end with a full stop and a line break, which would split the
    // sentence Fail builds.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : message;
}

// Being noreturn, it lets Read and Remove end their failure paths without a value.
[[noreturn]] void Fail(const std::string& doing, DWORD error)
{
    throw ESecretStoreUnavailable(ESecretStoreUnavailable::TReason::Failed,
        "the Windows Credential Manager could not " + doing + ": " + SystemMessage(error));
}

} // namespace

std::string TCredentialManagerStore::Name() const
{
    return "the Windows Credential Manager";
}

std::optional<TStoredCredentials> TCredentialManagerStore::Read(TPayPalEnvironment environment)
{
    PCREDENTIALW raw = nullptr;
    if (!CredReadW(TargetName(environment).c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_FOUND)
            return std::nullopt;
        Fail(Doing("read", environment), error);
    }
    // Owned from here on, so the block is freed even if a conversion below throws.
    const std::unique_ptr<CREDENTIALW, TCredentialFree> credential(raw);
    TStoredCredentials credentials;
    if (credential->UserName)
        credentials.ClientId = Utf8FromWide(credential->UserName);
    // The blob has a length and no terminator, so its size must be passed along.
    credentials.ClientSecret.assign(
        reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
    // The system's copy is wiped before it is freed.
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    return credentials;
}

void TCredentialManagerStore::Write(TPayPalEnvironment environment, const TStoredCredentials& credentials)
{
    if (credentials.ClientSecret.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE)
        throw ESecretStoreUnavailable(ESecretStoreUnavailable::TReason::Failed,
            "the PayPal client secret is too long for the Windows Credential Manager");
    // CREDENTIALW takes pointers to writable text and copies nothing, so these strings are named
    // locals that live until CredWriteW returns.
    std::wstring target = TargetName(environment);
    std::wstring user = WideFromUtf8(credentials.ClientId);
    std::wstring comment = L"Dodediz PayPal REST app (" + WideFromUtf8(EnvironmentName(environment)) + L")";
    CREDENTIALW credential {};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.Comment = comment.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(credentials.ClientSecret.size());
    // CredWriteW only reads the blob.
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(credentials.ClientSecret.data()));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    // Overwrites an entry of the same target and type, so no Remove is needed first.
    if (!CredWriteW(&credential, 0))
        Fail(Doing("keep", environment), GetLastError());
}

bool TCredentialManagerStore::Remove(TPayPalEnvironment environment)
{
    if (CredDeleteW(TargetName(environment).c_str(), CRED_TYPE_GENERIC, 0))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_FOUND)
        return false;
    Fail(Doing("remove", environment), error);
}

} // namespace dodediz

#endif
