#pragma once

namespace dodediz::batch {

// Tells the window how far a batch has come: the count of finished lines,
// as decimal digits and LF, written to a descriptor the window opened
// (normally the writing end of a pipe). Each count stands alone, so a
// count that does not fit into a full pipe is dropped and the next one
// catches up. Writing never blocks, never fails the batch, and a reader
// that went away cannot stop the interpreter with SIGPIPE.
class TProgressPipe {
public:
    // No descriptor: Report does nothing.
    TProgressPipe() = default;
    // Takes `fd`, made non-blocking and close-on-exec so that the programs
    // of the batch do not inherit it.
    explicit TProgressPipe(int fd);

    // The descriptor named by DODEDIZ_PROGRESS_FD, or none when the
    // variable is unset, not a plain decimal number, below 3 (standard
    // input, output and error are never taken) or not a descriptor open
    // for writing. The variable is removed from the environment, so the
    // programs of the batch do not take it for one of theirs.
    static TProgressPipe FromEnvironment();

    bool IsOpen() const { return FFd >= 0; }
    void Report(long long count) const;

private:
    int FFd = -1;
};

} // namespace dodediz::batch
