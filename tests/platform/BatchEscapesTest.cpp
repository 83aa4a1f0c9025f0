// The escapes of Run.bat's lines on Windows, as the tool reads them back.
#include "platform/BatchEscapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dodediz;

namespace {

// Every character of the UTF-8 text escaped, as a line whose code page
// carries none of them would hold it.
std::string AllEscaped(const std::u32string& text)
{
    std::string escaped;
    for (const char32_t c : text)
        escaped += EscapeOf(c);
    return escaped;
}

} // namespace

TEST(BatchEscapes, EveryCharacterComesBackFromItsEscapeAmongPlainText)
{
    struct Case {
        const char* name;
        std::u32string escaped;
        std::string meant; // UTF-8
    };
    const std::vector<Case> cases = {
        { "a brace", U"{", "{" },
        { "Latin with accents", U"\u00E9\u00E8", "\xC3\xA9\xC3\xA8" },
        { "the last of ASCII and the first beyond it", U"\u007F\u0080", "\x7F\xC2\x80" },
        { "Japanese", U"\u65E5\u672C\u8336", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\x8C\xB6" },
        { "the last of the BMP", U"\uFFFD\uFFFF", "\xEF\xBF\xBD\xEF\xBF\xBF" },
        { "beyond the BMP", U"\U0001F375", "\xF0\x9F\x8D\xB5" },
        { "the last code point", U"\U0010FFFF", "\xF4\x8F\xBF\xBF" },
    };
    for (const auto& c : cases) {
        const std::string line = "item_name=" + AllEscaped(c.escaped) + " and} %% \"quoted\"";
        for (const char forbidden : std::string("%^&|<>\"!")) {
            EXPECT_EQ(AllEscaped(c.escaped).find(forbidden), std::string::npos)
                << c.name << ": cmd.exe changes '" << forbidden << "'";
        }
        const TUnescaped read = UnescapeArgument(line);
        EXPECT_EQ(read.Bad, "") << c.name;
        EXPECT_EQ(read.Text, "item_name=" + c.meant + " and} %% \"quoted\"") << c.name;
    }
}

// Only our own lines carry escapes: anything else where one begins means
// the line was changed, and no page is made of it.
TEST(BatchEscapes, ABraceThatBeginsNoEscapeOfACharacterIsNamed)
{
    struct Case {
        const char* argument;
        const char* bad;
    };
    const Case cases[] = {
        { "Mug {blue}", "{blue}" },
        { "a{U+00E9", "{U+00E9" },
        { "{U+12}", "{U+12}" },
        { "{U+00e9}", "{U+00e9}" },
        { "{U+1234567}", "{U+1234567}" },
        { "x{U+D800}y", "{U+D800}y" },
        { "{U+DFFF}", "{U+DFFF}" },
        { "{U+110000}", "{U+110000}" },
        { "{U+ 0E9}", "{U+ 0E9}" },
        { "ok {U+00E9} then {", "{" },
        { "{U+00E9}{U+0041}{U+004142434445464748}", "{U+004142434" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeArgument(c.argument).Bad, c.bad) << c.argument;
}
