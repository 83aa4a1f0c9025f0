/*
 * Reads the client id and the secret from standard input, a character at a time, whether it is a
 * terminal or a pipe. ReadInputLine prompts only at a terminal and, for hidden input, holds a
 * TNoEcho object whose destructor restores the saved terminal mode, also when an exception leaves
 * the loop.
 */
#include "SecretInput.h"

#include "base/EDodedizError.h"

#include <cstdio>
#include <memory>
#include <ostream>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace dodediz::jobcli {

namespace {

// A client id or secret is well under this; a longer line is no credential.
constexpr std::size_t MaxLine = 4096;

// Echo off for as long as it lives.
class TNoEcho {
public:
    TNoEcho()
    {
#ifdef _WIN32
        FConsole = GetStdHandle(STD_INPUT_HANDLE);
        FOn = GetConsoleMode(FConsole, &FMode) && SetConsoleMode(FConsole, FMode & ~ENABLE_ECHO_INPUT);
#else
        FOn = ::tcgetattr(STDIN_FILENO, &FMode) == 0;
        if (FOn) {
            termios quiet = FMode;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // ECHONL still shows the Enter key's line end, so the next output starts on a fresh
            // line.
            quiet.c_lflag |= ECHONL;
            FOn = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
#endif
    }
    ~TNoEcho()
    {
        if (!FOn)
            return;
#ifdef _WIN32
        SetConsoleMode(FConsole, FMode);
#else
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &FMode);
#endif
    }
    // A copy would restore the terminal a second time, perhaps over a newer mode.
    TNoEcho(const TNoEcho&) = delete;
    TNoEcho& operator=(const TNoEcho&) = delete;

private:
    // True only when the mode was both read and changed; otherwise the destructor has nothing to
    // restore.
    bool FOn = false;
#ifdef _WIN32
    HANDLE FConsole = nullptr;
    DWORD FMode = 0;
#else
    termios FMode {};
#endif
};

} // namespace

bool InputIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) != 0;
#endif
}

std::string ReadInputLine(std::ostream& err, const std::string& prompt, bool echo)
{
    const bool terminal = InputIsTerminal();
    if (terminal)
        err << prompt << std::flush;
    std::string line;
    {
        std::unique_ptr<TNoEcho> quiet;
        if (terminal && !echo)
            quiet = std::make_unique<TNoEcho>();
        // An int, because a char could not tell EOF from a byte of value 0xFF.
        int c = 0;
        while ((c = std::getchar()) != EOF && c != '\n') {
            // Checked before the append: 4096 characters are accepted, the next one throws.
            if (line.size() == MaxLine)
                throw EDodedizError("a line of standard input is longer than any PayPal credential");
            line.push_back(static_cast<char>(c));
        }
        // A last line without a line end is still accepted; only an end of input before any
        // character fails.
        if (c == EOF && line.empty())
            throw EDodedizError("standard input ended before the client id and the secret were read");
    }
    // Lets piped lines ending in CR LF give the same text as those ending in LF.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace dodediz::jobcli
