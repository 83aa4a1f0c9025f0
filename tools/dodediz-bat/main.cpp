// dodediz-bat: runs a batch file such as Run.bat, one command per line,
// without a shell.
#include "TBatchRunner.h"
#include "TButtonTool.h"

#include <iostream>

int main(int argc, char** argv)
{
    using dodediz::batch::TBatchRunner;
    if (argc != 2) {
        std::cerr << "usage: dodediz-bat BATCHFILE" << std::endl;
        return TBatchRunner::ExitUsage;
    }
    // Lines that call our encryption tool make their pages in this process.
    dodediz::encrypt::TButtonTool tool;
    auto options = dodediz::batch::TBatchOptions::FromEnvironment(
        [&tool](const std::vector<std::string>& args, std::string& messages) { return tool.Run(args, messages); });
    TBatchRunner runner(dodediz::batch::TProgramLookup::FromProcess(), std::cerr, std::move(options));
    return runner.RunFile(argv[1]);
}
