#include "BatchLine.h"

#include <gtest/gtest.h>

namespace dodediz::batch {
void PrintTo(const TBatchLine& line, std::ostream* out)
{
    *out << line.Number << ":" << testing::PrintToString(line.Text);
}
} // namespace dodediz::batch

using dodediz::batch::ReadBatchLines;
using dodediz::batch::SplitBatchLine;
using dodediz::batch::TBatchLine;

namespace {

using Args = std::vector<std::string>;

TEST(SplitBatchLine, TableOfLines)
{
    struct Case {
        std::string line;
        Args args;
    };
    const Case cases[] = {
        // A line as the generation run writes it.
        { R"(Dodediz.exe my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt "cmd=_xclick,item_name=Tea, green,return= ,bn=PP-BuyNowBF" "Tea, green.htm")",
            { "Dodediz.exe", "my-pubcert.pem", "my-prvkey.pem", "paypal_cert_pem.txt",
                "cmd=_xclick,item_name=Tea, green,return= ,bn=PP-BuyNowBF", "Tea, green.htm" } },
        // Blanks and tabs separate, runs of them too; leading and trailing ones vanish.
        { "  a \t b\t\tc  ", { "a", "b", "c" } },
        // Quotes group and are removed, also in the middle of an argument.
        { R"(a "b c" d)", { "a", "b c", "d" } },
        { R"(x"b c"y)", { "xb cy" } },
        { R"("a""b")", { "ab" } },
        { R"("a" "b")", { "a", "b" } },
        { "\"tab\tinside\"", { "tab\tinside" } },
        // Empty quotes give an empty argument.
        { R"(a "" b)", { "a", "", "b" } },
        { R"("")", { "" } },
        { R"(tool "")", { "tool", "" } },
        // An open quote runs to the end of the line, blanks included.
        { R"(a "b c  )", { "a", "b c  " } },
        { R"(a ")", { "a", "" } },
        // Percent signs: "%%" is one '%', a lone '%' stays, nothing expands.
        { "100%% sure", { "100%", "sure" } },
        { "50% off", { "50%", "off" } },
        { "%PATH% %%PATH%%", { "%PATH%", "%PATH%" } },
        { "%%%", { "%%" } },
        { "%%%%", { "%%" } },
        { "\"%%\" %", { "%", "%" } },
        { "%1 %~dp0", { "%1", "%~dp0" } },
        // Metacharacters of shells and of the Windows interpreter are plain.
        { "a&b|c<d>e^f", { "a&b|c<d>e^f" } },
        { R"("a & b" | c > d)", { "a & b", "|", "c", ">", "d" } },
        { "$(id) `id` ; ${HOME} $HOME !! *", { "$(id)", "`id`", ";", "${HOME}", "$HOME", "!!", "*" } },
        { "'single quotes' group nothing", { "'single", "quotes'", "group", "nothing" } },
        // The backslash is plain, also before a quote.
        { R"(C:\dir\ "a\"b")", { "C:\\dir\\", "a\\b" } },
        // A CR left inside the line is dropped, even inside quotes.
        { "a\rb \"c\rd\"", { "ab", "cd" } },
        // Other bytes pass untouched.
        { "caf\xC3\xA9 \xFF\x01", { "caf\xC3\xA9", "\xFF\x01" } },
        // Nothing to run.
        { "", {} },
        { " \t  ", {} },
        { "\r", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitBatchLine(c.line), c.args) << "line: " << c.line;
}

TEST(ReadBatchLines, LineEndsAndNumbers)
{
    struct Case {
        std::string text;
        std::vector<TBatchLine> lines;
    };
    const Case cases[] = {
        { "", {} },
        { "a", { { 1, "a" } } },
        { "a\r\n", { { 1, "a" } } },
        { "a\n", { { 1, "a" } } },
        { "\r\n", { { 1, "" } } },
        // Run.bat's own shape: each command followed by an empty line.
        { "one\r\n\r\ntwo\r\n\r\n", { { 1, "one" }, { 2, "" }, { 3, "two" }, { 4, "" } } },
        // LF alone ends lines too; a last line without a line end counts.
        { "one\ntwo\r\nthree", { { 1, "one" }, { 2, "two" }, { 3, "three" } } },
        // A CR that is not before LF stays in the line (the splitter drops it).
        { "a\rb\r\nc\r", { { 1, "a\rb" }, { 2, "c\r" } } },
        { "a\r\r\n", { { 1, "a\r" } } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadBatchLines(c.text), c.lines) << "text: " << testing::PrintToString(c.text);
    }
}

} // namespace
