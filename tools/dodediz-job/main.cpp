// dodediz-job: reads, fills and checks jobs from the command line.
//
//   dodediz-job COMMAND ARGUMENTS...
//   dodediz-job --help | --version

#include "TJobTool.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    return dodediz::jobcli::TJobTool::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
