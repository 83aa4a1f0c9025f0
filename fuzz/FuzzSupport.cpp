/*
 * Gives each fuzzing process one scratch folder, made on the first call of ScratchFolder and kept
 * in gFolder, so later calls and ScratchFile return paths in that same folder. Making it first
 * clears folders left by processes that have ended, then registers RemoveFolder for a normal exit.
 * The file helpers report trouble through Fail, which prints the broken property and aborts, so a
 * caller gets control back only on success.
 */
#include "FuzzSupport.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dodediz::fuzz {

namespace {

std::string gFolder;
constexpr const char* Prefix = "dodediz-fuzz-";

// Only flat files are made in a scratch folder, temporary files of a save
// included.
void RemoveFlatFolder(const std::string& folder)
{
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlink((folder + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

void RemoveFolder()
{
    if (!gFolder.empty())
        RemoveFlatFolder(gFolder);
}

// A fuzzer that stops on a failure ends by abort(), without removing its
// folder: the next one removes the folders of processes that are gone.
void RemoveFoldersOfEndedProcesses(const std::string& base)
{
    DIR* dir = opendir(base.c_str());
    if (!dir)
        return;
    const std::string prefix = Prefix;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // The digits after the prefix are the process id: "dodediz-fuzz-1234-abcdef" gives 1234,
        // as strtol stops at the dash. A name without digits there gives 0 and is skipped; kill()
        // would take 0 or a negative number as a process group.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 delivers nothing and only asks whether the process exists. Only ESRCH means it
        // is gone; with EPERM it lives under another user, and its folder must stay.
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            RemoveFlatFolder(base + "/" + name);
    }
    closedir(dir);
}

} // namespace

const std::string& ScratchFolder()
{
    if (gFolder.empty()) {
        struct stat st;
        std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
        RemoveFoldersOfEndedProcesses(base);
        std::string pattern = base + "/" + Prefix + std::to_string(getpid()) + "-XXXXXX";
        // mkdtemp puts the chosen letters in place of the X's inside pattern itself, so afterwards
        // pattern is the folder's real name.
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
        // Backslash and quote are escaped too, so an escape in the output can't be mistaken for
        // text: a line feed shows as \x0a, a backslash as \x5c.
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
