#pragma once

#include <string>
#include <string_view>

namespace dodediz {

// The programs keep text, file names included, as UTF-8; the system's own
// functions take UTF-16. A text that is not UTF-8 (from a job file saved by
// a Western Windows program, in its ANSI code page) is read as
// windows-1252, as the window shows it, in every locale.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The error number (errno) that stands for a system error code, so that the
// layers above report Windows' failures as they report the others.
int ErrnoFromSystemError(unsigned long error);
// The same for the calling thread's last error.
int LastErrno();

} // namespace dodediz
