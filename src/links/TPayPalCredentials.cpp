#include "links/TPayPalCredentials.h"

#include "base/AsciiText.h"
#include "base/EDodedizError.h"
#include "platform/FileAccess.h"
#include "platform/TDescriptor.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dodediz {

namespace {

constexpr const char* IdVariable = "DODEDIZ_PAYPAL_CLIENT_ID";
constexpr const char* SecretVariable = "DODEDIZ_PAYPAL_CLIENT_SECRET";
// A credentials file is two short lines.
constexpr std::size_t MaxFileSize = std::size_t { 64 } * 1024;

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(TrimBlanksAndControls(value)) : std::string();
}

[[noreturn]] void Refuse(const std::string& fileName, const std::string& reason)
{
    throw EDodedizError("the PayPal credentials file \"" + fileName + "\" " + reason);
}

#ifdef _WIN32
// On Windows the file lives in the user's own profile, which others cannot
// read: its owner and mode bits are not asked.
std::string ReadPrivateFile(const std::string& fileName)
{
    try {
        return ReadWholeFile(fileName, { TLinkRule::Refuse, MaxFileSize });
    } catch (const EFileError& error) {
        if (error.GetSystemError() == ENOENT)
            throw EDodedizError("no PayPal credentials: set " + std::string(IdVariable) + " and " + SecretVariable
                + ", or write client_id=... and client_secret=... into \"" + fileName + "\"");
        if (error.GetSystemError() == EFBIG)
            Refuse(fileName, "is too large to be a credentials file");
        Refuse(fileName, "cannot be read: " + error.Reason());
    }
}
#else
std::string ReadPrivateFile(const std::string& fileName)
{
    // Never through a link, never blocking on a FIFO.
    TDescriptor file(::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.IsOpen()) {
        const int error = errno;
        if (error == ENOENT)
            throw EDodedizError("no PayPal credentials: set " + std::string(IdVariable) + " and " + SecretVariable
                + ", or write client_id=... and client_secret=... into \"" + fileName + "\" (chmod 600)");
        Refuse(fileName, "cannot be read: " + std::generic_category().message(error));
    }
    struct stat status { };
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        Refuse(fileName, "is not a regular file");
    if (status.st_uid != ::geteuid())
        Refuse(fileName, "belongs to another user: it is not used");
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        Refuse(fileName, "may be read or written by others: it is not used (chmod 600 it)");
    if (static_cast<std::size_t>(status.st_size) > MaxFileSize)
        Refuse(fileName, "is too large to be a credentials file");
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}
#endif

} // namespace

std::string TPayPalCredentials::FileName()
{
#ifdef _WIN32
    const std::string appData = Environment("APPDATA");
    if (!appData.empty())
        return appData + "\\dodediz\\paypal-credentials";
#endif
    std::string folder = Environment("XDG_CONFIG_HOME");
    if (folder.empty() || folder[0] != '/')
        folder = Environment("HOME") + "/.config";
    return folder + "/dodediz/paypal-credentials";
}

TPayPalCredentials TPayPalCredentials::Load()
{
    TPayPalCredentials credentials;
    credentials.ClientId = Environment(IdVariable);
    credentials.ClientSecret = Environment(SecretVariable);
    if (!credentials.ClientId.empty() || !credentials.ClientSecret.empty()) {
        if (credentials.ClientId.empty() || credentials.ClientSecret.empty())
            throw EDodedizError(std::string("set both ") + IdVariable + " and " + SecretVariable);
        credentials.Source = SecretVariable;
        return credentials;
    }

    const std::string fileName = FileName();
    const std::string bytes = ReadPrivateFile(fileName);
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = TrimBlanksAndControls(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string_view::npos)
            continue;
        const std::string_view name = TrimBlanksAndControls(line.substr(0, equals));
        const std::string_view value = TrimBlanksAndControls(line.substr(equals + 1));
        if (name == "client_id")
            credentials.ClientId = value;
        else if (name == "client_secret")
            credentials.ClientSecret = value;
    }
    if (credentials.ClientId.empty() || credentials.ClientSecret.empty())
        Refuse(fileName, "needs a client_id=... and a client_secret=... line");
    credentials.Source = fileName;
    return credentials;
}

} // namespace dodediz
