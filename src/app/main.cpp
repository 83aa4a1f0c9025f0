#include "app/TApplication.h"
#include "platform/TPosixShell.h"
#include "ui/RunWindows.h"

#include <memory>

int main(int argc, char* argv[])
{
    dodediz::TApplication application(argc, argv);
    // Run.bat is run by our batch interpreter beside the program.
    return dodediz::RunWindows(application, std::make_unique<dodediz::TPosixShell>());
}
