#pragma once

#include <cstdint>

namespace dodediz {

// What a generation run waits for while its batch runs: the caller sleeps
// until one of the descriptors becomes readable or the time has passed, then
// calls the run's Advance.
struct TRunWait {
    // Readable (a descriptor) or signalled (a Windows process handle) once
    // the batch has ended; -1 when the platform offers none.
    std::intptr_t ExitHandle = -1;
    // The batch's output; -1 when it is not captured or has ended.
    int OutputHandle = -1;
    // Whether output is read as soon as it comes. Output is read at most
    // every so often: until then only the exit and the time wake the run.
    bool OutputDue = false;
    // The longest sleep in milliseconds; -1 for no limit.
    int TimeoutMs = -1;
};

} // namespace dodediz
