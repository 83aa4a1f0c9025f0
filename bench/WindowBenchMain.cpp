// The main of every window benchmark: offscreen, the program's application
// object, then the benchmarks the command line selects.
#include "BenchSupport.h"

#include "app/TApplication.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    dodediz::bench::UseOffscreenUnlessChosen();
    dodediz::TApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
