#pragma once

#include "platform/IBatchStarter.h"

namespace dodediz {

// Starts batch files as the desktop does: the shell's default action for
// the file's type (ShellExecuteExW, no verb), which runs a batch file in the
// command interpreter, cmd.exe, in a normally shown window of its own. The
// process handle comes back, so the batch's end is seen on the handle and
// its exit code read with GetExitCodeProcess. The console window shows the
// batch's output; what our tool says of each line also comes to the
// process's ReadOutput, through a file of the run's own (BatchOutput.h).
class TShellBatchStarter : public IBatchStarter {
public:
    std::unique_ptr<IProcess> StartBatchFile(const std::string& fileName) override;
};

} // namespace dodediz
