// dodediz-bat: runs a batch file such as Run.bat, one command per line,
// without a shell.
#include "TBatchRunner.h"

#include <iostream>

int main(int argc, char** argv)
{
    using dodediz::batch::TBatchRunner;
    if (argc != 2) {
        std::cerr << "usage: dodediz-bat BATCHFILE" << std::endl;
        return TBatchRunner::ExitUsage;
    }
    TBatchRunner runner(dodediz::batch::TProgramLookup::FromProcess(), std::cerr);
    return runner.RunFile(argv[1]);
}
