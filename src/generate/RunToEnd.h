#pragma once

#include <functional>

namespace dodediz {

class TGenerationRun;

// Drives a generation run from start to its final box for a program without
// an event loop: sleeps in poll() on what the run waits for and hands each
// wake-up to it. `beforeEachWait`, if given, runs before every sleep (it may
// stop the wait). Errors come out as the run throws them.
void RunToEnd(TGenerationRun& run, const std::function<void()>& beforeEachWait = {});

} // namespace dodediz
