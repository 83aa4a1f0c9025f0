#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace dodediz::jobcli {

// The whole run of dodediz-job for one command line: --help and --version,
// finding the subcommand, its --help, running it and turning what it
// throws into a line on standard error and the exit code.
class TJobTool {
public:
    // `args` without the program's name.
    static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

} // namespace dodediz::jobcli
