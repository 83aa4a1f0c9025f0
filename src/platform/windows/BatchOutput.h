#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dodediz {

class IBatchListener;

// How the tool's own lines reach the window on Windows. The shell runs the
// batch in cmd.exe's console window, whose output the window never sees:
// instead the window names a file of its own, in the user's temporary
// folder, in the environment variable below, which cmd.exe hands to each
// line's program. The tool adds a record there when it begins a line, and
// its error output and another record when it ends it, so the window can
// tell which line said what, even after a line that ended without a word
// (a tool that crashed). A record is the mark byte, 'B' (begins) or 'E'
// (ends) and a line feed; the tool's lines never hold the mark byte.
constexpr const wchar_t* BatchOutputVariable = L"DODEDIZ_BATCH_OUTPUT";
constexpr char BatchOutputMark = '\x1e';

// The tool's end.
class TBatchOutputWriter {
public:
    // The file the environment names, when it names a file on a disk; a
    // pipe or a device, which could hold the tool, is not written to.
    static std::optional<TBatchOutputWriter> FromEnvironment();

    void LineBegins() const;
    // `messages`: what the tool wrote on its error output for the line.
    void LineEnds(std::string_view messages) const;

private:
    explicit TBatchOutputWriter(std::wstring fileName)
        : FFileName(std::move(fileName))
    {
    }
    // Appends the bytes in one write; a failure costs the window the lines,
    // never the page.
    void Append(const std::string& bytes) const;

    std::wstring FFileName;
};

// The window's end: turns what the file holds into the batch's output and
// the count of its finished lines.
class TBatchOutputReader {
public:
    void Feed(std::string_view bytes, IBatchListener& listener);

private:
    int FBegun = 0; // lines begun
    bool FOpen = false; // the last one begun has not ended
    std::string FRecord; // a record begun but not finished yet
};

} // namespace dodediz
