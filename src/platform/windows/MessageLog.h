#pragma once

#include <string>
#include <string_view>

namespace dodediz {

// Where a program of the GUI subsystem (the window) says what it has to
// say while it runs: Qt's messages and its own warnings. Started from the
// Start menu, a .vjb file or Explorer it has no console and no error
// output; the messages then go to a log in the user's profile,
// %LOCALAPPDATA%\Dodediz\PROGRAM.log, made (and the last run's replaced)
// at a run's first message, so that a run that says nothing leaves none.

// Whether the process was given an error output (redirected, or from a
// program that hands one on): its messages go there.
bool HasErrorOutput();

// The log's full name.
std::wstring MessageLogName();

// Appends the text to the log. Any thread; never throws; a log that cannot
// be made loses the text, as an error output that is gone would.
void WriteToMessageLog(std::string_view text) noexcept;

} // namespace dodediz
