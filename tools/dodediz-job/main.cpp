// dodediz-job: reads, fills and checks jobs from the command line.
//
//   dodediz-job COMMAND ARGUMENTS...
//   dodediz-job --help | --version

#include "TJobTool.h"

#include "platform/ProcessHardening.h"
#include "platform/ProgramArguments.h"

#include <iostream>

int main(int argc, char** argv)
{
    // The REST app's secret and the key's passphrase may come in the
    // environment: no program that generate or links starts inherits the
    // secret, the passphrase goes to the batch alone, and no core dump
    // takes either.
    dodediz::HardenProcess(
        { "DODEDIZ_PAYPAL_CLIENT_ID", "DODEDIZ_PAYPAL_CLIENT_SECRET" }, { dodediz::KeyPassphraseVariable });
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args = dodediz::ProgramArguments(argc, argv);
    if (!args.empty())
        args.erase(args.begin());
    return dodediz::jobcli::TJobTool::Run(args, std::cout, std::cerr);
}
