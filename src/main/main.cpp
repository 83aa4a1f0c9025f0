#include "app/TApplication.h"
#include "app/TStartOptions.h"
#include "platform/TInterpreterStarter.h"
#include "ui/RunMainWindow.h"

#include "DodedizVersion.h"

#include <cstdio>
#include <iostream>
#include <memory>

int main(int argc, char* argv[])
{
    const auto options = dodediz::TStartOptions::Read(argc, argv);
    // Answered before the application object exists: no display is needed.
    if (options.ShowVersion || options.ShowHelp) {
        if (options.ShowVersion)
            std::printf("dodediz-gui %s\n", dodediz::ProgramVersion);
        else
            std::fputs(dodediz::TStartOptions::HelpText(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.StartInHome)
        dodediz::TStartOptions::EnterHomeFolder(std::cerr);

    dodediz::TApplication application(argc, argv);
    // Run.bat is run by our batch interpreter beside the program.
    return dodediz::RunMainWindow(application, std::make_unique<dodediz::TInterpreterStarter>());
}
