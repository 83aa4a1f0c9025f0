#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dodediz {

class IBatchListener;

// How a batch interpreter tells the window how many of its lines have
// finished. The window hands the interpreter a descriptor, named by
// the environment variable below, that writes into the same pipe as the
// batch's output: a record written after a line's output therefore arrives
// after that output and before the next line's, which lets the window tell
// which output belongs to which line. A record is the mark byte, the count
// of finished lines in decimal and a line feed.
constexpr const char* ProgressFdVariable = "DODEDIZ_PROGRESS_FD";
constexpr char ProgressMark = '\x1e';

// The interpreter's end of the channel.
class TProgressWriter {
public:
    // The channel named by the environment, if the variable holds the plain
    // decimal number of a descriptor above the standard ones that is open
    // for writing. The descriptor is made close-on-exec and the variable is
    // removed from the environment, so the lines' programs inherit neither.
    static std::optional<TProgressWriter> FromEnvironment();
    explicit TProgressWriter(int fd)
        : FFd(fd)
    {
    }

    // Tells that `count` lines have finished. Waits while the pipe is full
    // (the window reads it all the time), so no count and no boundary
    // between two lines' output is ever lost. A window that has gone away
    // ends neither the write nor the interpreter (no SIGPIPE).
    void LinesFinished(long long count) const;

private:
    int FFd;
};

// The window's end: splits what the pipe carries into the batch's output and
// the progress records. A record may arrive cut over two reads.
class TProgressReader {
public:
    void Feed(std::string_view bytes, IBatchListener& listener);

private:
    std::string FRecord; // a record begun but not finished yet
    bool FInRecord = false;
};

} // namespace dodediz
