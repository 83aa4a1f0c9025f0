#include "PageFile.h"

#include "job/EDodedizError.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dodediz::encrypt {

namespace {

EDodedizError FileError(const char* what, const std::string& fileName, int error)
{
    return EDodedizError(std::string(what) + " \"" + fileName + "\": " + std::strerror(error));
}

std::string FolderOf(const std::string& fileName)
{
    auto slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : fileName.substr(0, slash);
}

// The permissions a plain create would give: 0666 less the umask.
mode_t NewFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

void WritePageFile(const std::string& fileName, std::string_view bytes)
{
    std::string pattern = FolderOf(fileName) + "/.dodediz-XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int fd = mkstemp(temp.data());
    if (fd < 0)
        throw FileError("Unable to create file", fileName, errno);

    auto fail = [&](const char* what, int error) {
        close(fd);
        unlink(temp.data());
        return FileError(what, fileName, error);
    };
    if (fchmod(fd, NewFileMode()) != 0)
        throw fail("Unable to create file", errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw fail("Unable to write file", n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0) {
        int error = errno;
        unlink(temp.data());
        throw FileError("Unable to write file", fileName, error);
    }
    if (rename(temp.data(), fileName.c_str()) != 0) {
        int error = errno;
        unlink(temp.data());
        throw FileError("Unable to create file", fileName, error);
    }
}

bool RemoveRegularFile(const std::string& fileName)
{
    struct stat info;
    if (lstat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return unlink(fileName.c_str()) == 0;
}

} // namespace dodediz::encrypt
