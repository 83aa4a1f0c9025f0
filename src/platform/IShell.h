#pragma once

#include <memory>
#include <string>

namespace dodediz {

// The exit code a process reports while it is still running.
constexpr int STILL_ACTIVE = 259;

// A started batch process.
class IProcess {
public:
    virtual ~IProcess() = default;
    // The process's exit code, or STILL_ACTIVE while it runs. Never blocks.
    virtual int GetExitCode() = 0;
    // A descriptor that becomes readable when the process ends, so a caller
    // can sleep until then; -1 when the platform offers none.
    virtual int WaitHandle() const = 0;
};

// Starts batch files the way the desktop shell does.
class IShell {
public:
    virtual ~IShell() = default;
    // Starts the batch file (a name relative to the working directory).
    // Returns nullptr when it cannot be started.
    virtual std::unique_ptr<IProcess> StartBatchFile(const std::string& fileName) = 0;
};

} // namespace dodediz
