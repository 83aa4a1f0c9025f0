#include "FuzzSupport.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dodediz::fuzz {

namespace {

std::string gFolder;

void RemoveFolder()
{
    if (gFolder.empty())
        return;
    // Only flat files are made in it, temporary files of a save included.
    if (DIR* dir = opendir(gFolder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlink((gFolder + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(gFolder.c_str());
}

} // namespace

const std::string& ScratchFolder()
{
    if (gFolder.empty()) {
        struct stat st;
        std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/dodediz-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "cannot make a scratch folder: %s\n", std::strerror(errno));
            std::abort();
        }
        gFolder = pattern;
        std::atexit(RemoveFolder);
    }
    return gFolder;
}

std::string ScratchFile(const char* name)
{
    return ScratchFolder() + "/" + name;
}

void WriteWholeFile(const std::string& fileName, std::string_view bytes)
{
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        Fail("scratch file written", fileName);
}

std::string ReadWholeFile(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        Fail("scratch file read", fileName);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& fileName)
{
    return access(fileName.c_str(), F_OK) == 0;
}

void Fail(const char* property, const std::string& detail)
{
    std::fprintf(stderr, "\n*** property broken: %s\n%s\n", property, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string Visible(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127 && c != '\\' && c != '"') {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        }
    }
    return out + "\"";
}

} // namespace dodediz::fuzz
