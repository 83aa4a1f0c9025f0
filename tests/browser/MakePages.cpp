// Makes the pages of a job as the window's Generate Buy Now Buttons does,
// without a window: loads the job, writes Run.bat into the current folder,
// runs it with the batch interpreter (which calls the encryption tool once
// per product) and turns every apostrophe of the pages into a blank.
//
//   dodediz-make-pages JOB.vjb INTERPRETER
//
// Prints the window's messages; exits 0 when the run ended with one box,
// "All Done !" and any notes after it.
#include "FakeJobWindow.h"
#include "FakeRunWindow.h"

#include "generate/RunToEnd.h"
#include "generate/TGenerationRun.h"
#include "job/AmountText.h"
#include "job/TProject.h"
#include "platform/posix/TInterpreterStarter.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    using namespace dodediz;
    if (argc != 3) {
        std::fputs("usage: dodediz-make-pages JOB.vjb INTERPRETER\n", stderr);
        return 2;
    }
    // As the main window holds one.
    TDecimalSeparator separator('.');
    TProject job;
    test::FakeJobWindow jobWindow;
    test::FakeRunWindow runWindow(job);
    try {
        job.LoadFromFile(argv[1], jobWindow);
        TInterpreterStarter starter(argv[2]);
        TGenerationRun run(job, runWindow, starter);
        RunToEnd(run);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dodediz-make-pages: %s\n", error.what());
        return 1;
    }
    for (const auto& message : runWindow.Messages)
        std::printf("%s\n", message.c_str());
    return runWindow.Messages.size() == 1 && runWindow.Messages[0].starts_with("All Done !") ? 0 : 1;
}
