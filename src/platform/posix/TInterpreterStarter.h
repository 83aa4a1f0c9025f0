#pragma once

#include "platform/IBatchStarter.h"

#include <string>

namespace dodediz {

// Runs batch files with our own batch interpreter, never with /bin/sh. The
// interpreter gets the batch file's name as written, the working directory
// and the standard input; its standard output and error go into a pipe that
// the process object reads, with the progress channel (BatchProgress.h) as
// descriptor 3.
class TInterpreterStarter : public IBatchStarter {
public:
    // `interpreter` is the path of the batch interpreter; empty means the
    // `dodediz-bat` beside the running executable.
    explicit TInterpreterStarter(std::string interpreter = {});

    std::unique_ptr<IProcess> StartBatchFile(const std::string& fileName) override;

    const std::string& Interpreter() const { return FInterpreter; }

private:
    std::string FInterpreter;
};

} // namespace dodediz
