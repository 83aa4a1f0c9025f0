#include "app/TApplication.h"
#include "app/TStartOptions.h"
#include "platform/DefaultBatchStarter.h"
#include "platform/ProcessHardening.h"
#include "ui/RunMainWindow.h"
#include "ui/TForm1.h"

#include "DodedizVersion.h"

#ifdef DODEDIZ_WITH_BUTTON_FORMS
#include "TButtonForms.h"
#endif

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
    const auto start = [&options](dodediz::TForm1& window) {
#ifdef DODEDIZ_WITH_BUTTON_FORMS
        // The catalogue's Buy Now forms are made with the encryption tool's
        // own cryptography, with the key files of the working folder.
        window.SetButtonForms(std::make_unique<dodediz::encrypt::TButtonForms>(""));
#endif
        if (!options.JobFile.empty())
            window.LoadJob(options.JobFile);
    };
    // Run.bat is run by our batch interpreter beside the program.
    return dodediz::RunMainWindow(application, dodediz::MakeDefaultBatchStarter(), start);
}
