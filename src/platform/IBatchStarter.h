#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dodediz {

// The exit code a process reports while it is still running.
constexpr int STILL_ACTIVE = 259;

// What a running batch reports as its output is read.
class IBatchListener {
public:
    virtual ~IBatchListener() = default;
    // Bytes the batch wrote to its standard output or error, in order.
    virtual void BatchOutput(std::string_view bytes) = 0;
    // So many of its lines have finished; everything they wrote came before.
    virtual void LinesFinished(int count) = 0;
};

// A started batch process.
class IProcess {
public:
    virtual ~IProcess() = default;
    // The process's exit code, or STILL_ACTIVE while it runs. Never blocks.
    virtual int GetExitCode() = 0;
    // What a caller can sleep on until the process ends: a descriptor that
    // becomes readable then, or on Windows the process's handle; -1 when
    // the platform offers none.
    virtual std::intptr_t WaitHandle() const = 0;
    // A descriptor that becomes readable when the batch has written output
    // (or closed it); -1 when its output is not captured, or has ended.
    virtual int OutputHandle() const = 0;
    // Hands what the batch has written since the last call to the listener.
    // Never blocks. Returns whether anything was read.
    virtual bool ReadOutput(IBatchListener& listener) = 0;
};

// Starts batch files, as double-clicking one on the desktop would.
class IBatchStarter {
public:
    virtual ~IBatchStarter() = default;
    // Starts the batch file (a name relative to the working directory).
    // Returns nullptr when it cannot be started.
    virtual std::unique_ptr<IProcess> StartBatchFile(const std::string& fileName) = 0;
};

} // namespace dodediz
