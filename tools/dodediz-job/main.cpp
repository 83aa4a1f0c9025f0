// dodediz-job: reads, fills and checks jobs from the command line.
//
//   dodediz-job COMMAND ARGUMENTS...
//   dodediz-job --help | --version

#include "TJobTool.h"

#include "platform/ProgramArguments.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args = dodediz::ProgramArguments(argc, argv);
    if (!args.empty())
        args.erase(args.begin());
    return dodediz::jobcli::TJobTool::Run(args, std::cout, std::cerr);
}
