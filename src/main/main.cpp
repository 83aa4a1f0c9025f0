#include "app/TApplication.h"
#include "app/TStartOptions.h"
#include "platform/DefaultBatchStarter.h"
#include "platform/ProcessHardening.h"
#include "ui/RunMainWindow.h"
#include "ui/TForm1.h"

#include "DodedizVersion.h"

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>

int main(int argc, char* argv[])
{
    // The REST app's secret and the key's passphrase may come in the
    // environment: the batch and the browser never inherit the secret, the
    // passphrase goes to the batch alone, and no core dump takes either.
    dodediz::HardenProcess(
        { "DODEDIZ_PAYPAL_CLIENT_ID", "DODEDIZ_PAYPAL_CLIENT_SECRET" }, { dodediz::KeyPassphraseVariable });
    auto options = dodediz::TStartOptions::Read(argc, argv);
    if (!options.UsageError.empty()) {
        std::cerr << "dodediz-gui: " << options.UsageError << "\n" << dodediz::TStartOptions::UsageLine() << std::endl;
        return 2;
    }
    // Answered before the application object exists: no display is needed.
    if (options.ShowVersion || options.ShowHelp) {
        const bool written = options.ShowVersion ? std::printf("dodediz-gui %s\n", dodediz::ProgramVersion) >= 0
                                                 : std::fputs(dodediz::TStartOptions::HelpText(), stdout) >= 0;
        return std::fflush(stdout) == 0 && written ? 0 : 1;
    }
    // A job's folder is where its key is kept: it wins over the home folder.
    if (!options.JobFile.empty())
        options.EnterJobFolder(std::cerr);
    else if (options.StartInHome)
        dodediz::TStartOptions::EnterHomeFolder(std::cerr);

    dodediz::TApplication application(argc, argv);
    std::function<void(dodediz::TForm1&)> openJob;
    if (!options.JobFile.empty())
        openJob = [&options](dodediz::TForm1& window) { window.LoadJob(options.JobFile); };
    // Run.bat is run by our batch interpreter beside the program.
    return dodediz::RunMainWindow(application, dodediz::MakeDefaultBatchStarter(), openJob);
}
