#pragma once

#include <string>
#include <string_view>

namespace dodediz {

// How a line of Run.bat carries a character that the command interpreter
// cannot read from it. Windows' cmd.exe reads a batch file in the console's
// code page, which lacks most of the world's scripts (437 or 850 have no
// Japanese, 932 has no "é"). Such a line calls the tool with EscapesOption
// before its arguments, and in the arguments each character the code page
// lacks, and each '{', stands as "{U+" and its code point in four to six
// upper-case hexadecimal digits and "}" ("{U+65E5}" for 日, "{U+007B}" for
// '{'): characters that cmd.exe passes on unchanged, quoted or not. A line
// without the option is read as it is.
constexpr std::string_view EscapesOption = "--escapes";

// The escape of one character: "{U+65E5}".
std::string EscapeOf(char32_t code);

struct TUnescaped {
    std::string Text; // UTF-8
    // The first '{' that begins no escape, with what follows it (at most
    // a dozen bytes); empty when there was none.
    std::string Bad;
};

// The argument with every escape turned back into its character, in
// UTF-8. An escape of no character (a UTF-16 surrogate, past U+10FFFF) or
// a '{' that begins none is Bad: only our own lines carry escapes, so the
// line was changed since it was written.
TUnescaped UnescapeArgument(std::string_view argument);

} // namespace dodediz
