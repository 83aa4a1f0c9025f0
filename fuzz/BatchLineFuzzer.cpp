// Cuts any bytes into batch lines and splits each line into arguments.
// Lines must rebuild the text; arguments must hold exactly the line's
// characters less what the rules take out (CRs, quotes, separating blanks,
// one '%' of each "%%").

#include "FuzzSupport.h"

#include "BatchLine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace dodediz::batch;
using namespace dodediz::fuzz;

namespace {

void CheckLines(std::string_view text, const std::vector<TBatchLine>& lines)
{
    std::size_t pos = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TBatchLine& line = lines[i];
        FUZZ_CHECK(line.Number == static_cast<int>(i) + 1, "lines are numbered from 1 without gaps");
        FUZZ_CHECK(line.Text.find('\n') == std::string::npos, "no LF inside a line", Visible(line.Text));
        FUZZ_CHECK(text.substr(pos, line.Text.size()) == line.Text, "a line is the text's next bytes", Visible(text));
        pos += line.Text.size();
        if (pos == text.size()) {
            FUZZ_CHECK(i + 1 == lines.size(), "the last line ends the text", Visible(text));
            break;
        }
        // Every line but a last one without a line end stops at CR LF or LF,
        // and a CR right before the LF is part of the line end.
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
            pos += 2;
        } else if (text[pos] == '\n') {
            FUZZ_CHECK(
                line.Text.empty() || line.Text.back() != '\r', "a CR before LF belongs to the line end", Visible(text));
            pos += 1;
        } else {
            Fail("a line stops at its line end", Visible(text));
        }
    }
    FUZZ_CHECK(pos == text.size(), "the lines cover the whole text", Visible(text));
    FUZZ_CHECK(lines.empty() == text.empty(), "only an empty text has no lines", Visible(text));
}

void CheckSplit(std::string_view line)
{
    const std::vector<std::string> args = SplitBatchLine(line);

    // What the arguments may hold, counted apart from the splitter: "%%" is
    // taken first on the raw line, then CRs go; quotes and blanks outside
    // quotes never reach an argument.
    std::string kept;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\r')
            continue;
        kept.push_back(line[i]);
        if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == '%')
            ++i;
    }
    std::size_t characters = 0;
    bool quoted = false;
    bool anyQuote = false;
    for (char c : kept) {
        if (c == '"') {
            quoted = !quoted;
            anyQuote = true;
        } else if (quoted || (c != ' ' && c != '\t')) {
            ++characters;
        }
    }

    std::size_t total = 0;
    for (const auto& arg : args) {
        total += arg.size();
        FUZZ_CHECK(arg.find('"') == std::string::npos, "quotes never reach an argument", Visible(line));
        FUZZ_CHECK(arg.find('\r') == std::string::npos, "CRs never reach an argument", Visible(line));
        if (!anyQuote) {
            FUZZ_CHECK(!arg.empty(), "an empty argument needs quotes", Visible(line));
            FUZZ_CHECK(
                arg.find_first_of(" \t") == std::string::npos, "blanks split a line without quotes", Visible(line));
        }
    }
    FUZZ_CHECK(total == characters, "the arguments hold the line's characters", Visible(line));

    if (!anyQuote) {
        // Without quotes the arguments are the words of the line, in order.
        std::string joined;
        for (const auto& arg : args)
            joined += (joined.empty() ? "" : " ") + arg;
        std::string words;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const bool blank = kept[i] == ' ' || kept[i] == '\t';
            if (!blank)
                words.push_back(kept[i]);
            else if (!words.empty() && words.back() != ' ')
                words.push_back(' ');
        }
        if (!words.empty() && words.back() == ' ')
            words.pop_back();
        FUZZ_CHECK(joined == words, "the arguments are the line's words", Visible(line));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024)
        return -1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<TBatchLine> lines = ReadBatchLines(text);
    CheckLines(text, lines);
    CheckSplit(text); // CRs and LFs inside a line too
    for (const auto& line : lines)
        CheckSplit(line.Text);
    return 0;
}
