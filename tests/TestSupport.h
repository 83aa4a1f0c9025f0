#pragma once

#include "FakeJobWindow.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dodediz::test {

// Kills the test process when the object lives longer than `seconds`, so a
// call that blocks fails its test instead of hanging the run.
class Deadline {
public:
    explicit Deadline(unsigned seconds);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
};

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

// Makes a folder the working directory for the object's lifetime.
class CurrentDir {
public:
    explicit CurrentDir(const std::filesystem::path& dir);
    ~CurrentDir();
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::filesystem::path FOld;
};

// The message of the program's error that `action` raises, or "<no error>".
std::string ErrorOf(const std::function<void()>& action);

std::string ReadBytes(const std::string& fileName);
void WriteBytes(const std::string& fileName, const std::string& bytes);

// Runs `body` in a child process; as root the child first drops to the
// unprivileged user 65534, so permission checks apply. Returns the child's
// exit status (0 when `body` returned normally, 1 when it threw). Whatever
// `body` wants to report goes through files or its exit code.
int RunUnprivileged(const std::function<int()>& body);

// Runs `body` in a child process with a private mount namespace in which
// `folder` (an existing folder) is covered by a fresh tmpfs of `sizeBytes`
// bytes, to make a small disk that fills up. Returns the child's exit
// status as RunUnprivileged does, or -1 when this machine gives no right
// to make a mount namespace or to mount (the caller then skips).
int RunWithSmallDisk(const std::string& folder, std::size_t sizeBytes, const std::function<int()>& body);

// Fills what is left of the disk that holds `folder` with a file named
// "filler" in it.
void FillDisk(const std::string& folder);

// In a child process gtest's checks do not reach the parent: failures are
// printed and counted, and the count becomes the child's exit status.
struct ChildChecks {
    int Failures = 0;
    void Expect(bool condition, const std::string& what);
    template<class A, class B> void Equal(const A& actual, const B& expected, const std::string& what)
    {
        Expect(actual == expected, what);
    }
};

} // namespace dodediz::test
