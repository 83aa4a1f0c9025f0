#pragma once

#include <filesystem>

namespace dodediz::bench {

// The CPU time this process has spent so far, user and system, in seconds.
double ProcessCpuSeconds();

// Where the benchmarks write their files: $DODEDIZ_BENCH_DIR, or the
// system's temporary folder.
std::filesystem::path BenchFolder();

// The window benchmarks run offscreen unless the caller chose a platform
// (QT_QPA_PLATFORM).
void UseOffscreenUnlessChosen();

} // namespace dodediz::bench
