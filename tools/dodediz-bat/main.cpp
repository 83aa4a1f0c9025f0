// dodediz-bat: runs a batch file such as Run.bat, one command per line,
// without a shell.
//
//   dodediz-bat BATCHFILE
//   dodediz-bat --help | --version
#include "TBatchRunner.h"
#include "TButtonTool.h"
#include "TDescriptorBuffer.h"

#include "DodedizVersion.h"
#include "platform/ProcessHardening.h"

#include <csignal>
#include <iostream>
#include <new>
#include <ostream>
#include <string>
#include <string_view>

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

namespace {

const char* const Help = "Usage: dodediz-bat BATCHFILE\n"
                         "       dodediz-bat --help | --version\n"
                         "\n"
                         "Runs a batch file such as the window's Run.bat: each line starts one program\n"
                         "with its arguments, without a shell. Blanks separate the arguments, double\n"
                         "quotes group them and \"%%\" stands for one \"%\". Nothing else is special:\n"
                         "no variables, no redirection, no built-in commands. Every line runs, also\n"
                         "after one that failed.\n"
                         "\n"
                         "Arguments:\n"
                         "  BATCHFILE  the batch file to run\n"
                         "\n"
                         "Finding programs:\n"
                         "  A name with a slash or a backslash is a path. Any other name is looked for\n"
                         "  in the working directory, then in the folder of dodediz-bat itself, then in\n"
                         "  each folder of PATH. Letter case does not matter, and NAME.exe or NAME.com\n"
                         "  also finds NAME, so Dodediz.exe runs the dodediz beside dodediz-bat.\n"
                         "  Lines of that dodediz run inside dodediz-bat, several at once, with the\n"
                         "  same pages, messages and exit codes as one after the other.\n"
                         "\n"
                         "Environment:\n"
                         "  PATH                 the folders searched after the working directory and\n"
                         "                       the folder of dodediz-bat; the programs inherit the\n"
                         "                       environment, less the variables below\n"
                         "  DODEDIZ_KEY_PASSPHRASE\n"
                         "                       the passphrase of an encrypted key: handed only to a\n"
                         "                       program named dodediz or Dodediz.exe\n"
                         "  DODEDIZ_PAYPAL_CLIENT_ID, DODEDIZ_PAYPAL_CLIENT_SECRET\n"
                         "                       no program of the batch inherits them\n"
                         "  DODEDIZ_JOBS         how many lines of dodediz run at once (default: the\n"
                         "                       number of cores)\n"
                         "  DODEDIZ_PROGRESS_FD  a descriptor (3 or above) open for writing: the count\n"
                         "                       of finished lines is written there as it grows\n"
                         "\n"
                         "Exit status:\n"
                         "  the exit status of the program on the last line (0 when there is none;\n"
                         "  128+N when it was killed by signal N), or of dodediz-bat itself:\n"
                         "  1    BATCHFILE cannot be read\n"
                         "  2    wrong usage\n"
                         "  126  the last line's program was found but could not be started\n"
                         "  127  no program of the last line's name was found\n";

// The answer to --help or --version; a failed write (a full disk) fails.
int PrintOut(std::string_view text)
{
    // The flush comes before the stream is tested: without it the text could still sit in the
    // buffer, and a write that fails at exit would go unnoticed behind a status of 0.
    std::cout << text << std::flush;
    return std::cout ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    using dodediz::batch::TBatchRunner;
    // The key's passphrase is for our tool's lines alone, the REST app's
    // secret for no line at all; no core dump takes either.
    dodediz::HardenProcess(
        { dodediz::KeyPassphraseVariable, "DODEDIZ_PAYPAL_CLIENT_ID", "DODEDIZ_PAYPAL_CLIENT_SECRET" });
    if (argc == 2 && std::string_view(argv[1]) == "--help")
        return PrintOut(Help);
    if (argc == 2 && std::string_view(argv[1]) == "--version")
        return PrintOut(std::string("dodediz-bat ") + dodediz::ProgramVersion + "\n");
    // An ignored SIGCHLD, which survives exec, would have the system reap
    // the lines' programs before we could wait for them and read their
    // exit codes.
    struct sigaction defaultAction { };
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(SIGCHLD, &defaultAction, nullptr);
#ifdef __GLIBC__
    // Each page's work allocates and frees some hundred kilobytes. By
    // default each worker's heap is given back to the system after the page
    // and taken again for the next, and every such change waits for all
    // threads' hold on the address space; a heap kept (up to a few
    // megabytes a worker) is taken once.
    // Before any thread starts.
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024); // NOLINT(concurrency-mt-unsafe)
    mallopt(M_TOP_PAD, 1024 * 1024); // NOLINT(concurrency-mt-unsafe)
#endif
    // Our messages go out whole even when standard error is non-blocking.
    dodediz::batch::TDescriptorBuffer errorBuffer(STDERR_FILENO);
    std::ostream errors(&errorBuffer);
    if (argc != 2) {
        errors << "usage: dodediz-bat BATCHFILE" << std::endl;
        return TBatchRunner::ExitUsage;
    }
    try {
        // Lines that call our encryption tool make their pages in this process.
        dodediz::encrypt::TButtonTool tool;
        auto options = dodediz::batch::TBatchOptions::FromEnvironment(
            [&tool](const std::vector<std::string>& args, std::string& messages) { return tool.Run(args, messages); });
        TBatchRunner runner(dodediz::batch::TProgramLookup::FromProcess(), errors, std::move(options));
        return runner.RunFile(argv[1]);
    } catch (const std::bad_alloc&) {
        // Before the first line: the lines' own failures are theirs.
        errors << "dodediz-bat: out of memory" << std::endl;
        return TBatchRunner::ExitUnreadable;
    }
}
