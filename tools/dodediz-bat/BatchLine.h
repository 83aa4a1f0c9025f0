#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dodediz::batch {

// One line of a batch file, without its line end, and its number in the
// file (the first line is 1).
struct TBatchLine {
    int Number = 0;
    std::string Text;

    bool operator==(const TBatchLine&) const = default;
};

// Cuts a batch file into lines. LF ends a line and a CR right before it
// belongs to the line end; a last line without a line end still counts.
// Every line is returned, empty ones included, so the numbers stay those of
// the file.
std::vector<TBatchLine> ReadBatchLines(std::string_view text);

// The same lines handed to `take` one by one (the view lasts for the call),
// so that a long batch is not held twice.
void ForEachBatchLine(std::string_view text, const std::function<void(int number, std::string_view line)>& take);

// Turns one line into the command's arguments, the program name first, the
// way the Windows command interpreter and the started program's run-time
// together read lines like those of Run.bat:
// - every CR left in the line is dropped (the Windows interpreter removes
//   them all before it reads the line);
// - "%%" reads as one '%'; a lone '%' stays as it is. Nothing is expanded:
//   "%PATH%" stays "%PATH%";
// - blanks and tabs outside double quotes separate arguments; double quotes
//   group and are removed; "" gives an empty argument; a quote left open
//   runs to the end of the line;
// - everything else is a plain character: '&', '|', '<', '>', '^', '$',
//   '`', ';' and also the backslash (no \" escape: in our lines a backslash
//   is never followed by a double quote).
// A line of blanks only gives no arguments.
std::vector<std::string> SplitBatchLine(std::string_view line);

} // namespace dodediz::batch
