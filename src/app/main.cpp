#include "app/TApplication.h"
#include "ui/RunWindows.h"

int main(int argc, char* argv[])
{
    dodediz::TApplication application(argc, argv);
    return dodediz::RunWindows(application);
}
