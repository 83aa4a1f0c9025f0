/*
 * Walks the text once, cutting each row into views and copying only the quoted fields that hold
 * doubled quotes. Next finds the row's start, hands fields that open with a quote to QuotedField,
 * and moves FAt on once the whole row is read. FLine follows the line breaks passed on the way, so
 * that rows and errors can name their line.
 */
#include "job/TCsvScanner.h"

namespace dodediz {

TCsvScanner::TError::TError(TKind kind, std::size_t line)
    : std::runtime_error(
        kind == TKind::QuoteOutOfPlace ? "a double quote out of place" : "a quoted field is not closed")
    , Kind(kind)
    , Line(line)
{
}

TCsvScanner::TCsvScanner(std::string_view text, char separator)
    : FText(text)
    , FSeparator(separator)
{
}

void TCsvScanner::SkipLineEnd(std::size_t& at)
{
    if (FText[at] == '\r' && at + 1 < FText.size() && FText[at + 1] == '\n')
        ++at;
    ++at;
    ++FLine;
}

// Enters with `at` on the opening quote and leaves it just after the closing one, on a separator,
// a line end or the end of the text.
std::string_view TCsvScanner::QuotedField(std::size_t& at)
{
    const std::size_t start = ++at; // after the opening quote
    std::string* unquoted = nullptr;
    std::size_t copied = start;
    for (;;) {
        const std::size_t quote = FText.find('"', at);
        // Line breaks inside the field still count as lines.
        for (std::size_t i = at; i < (quote == std::string_view::npos ? FText.size() : quote); ++i) {
            // In CRLF only the LF is counted, so the pair makes one line.
            if (FText[i] == '\n' || (FText[i] == '\r' && (i + 1 >= FText.size() || FText[i + 1] != '\n')))
                ++FLine;
        }
        if (quote == std::string_view::npos)
            throw TError(TError::TKind::QuoteNotClosed, FRowLine);
        if (quote + 1 < FText.size() && FText[quote + 1] == '"') {
            // A doubled quote: the field is copied without one of them.
            if (!unquoted) {
                // A deque keeps its strings in place as it grows, so views of this row's earlier
                // fields stay valid.
                if (FUnquotedUsed == FUnquoted.size())
                    FUnquoted.emplace_back();
                unquoted = &FUnquoted[FUnquotedUsed++];
                unquoted->clear();
            }
            // Takes the first quote of the pair and steps over the second: from a""b the copy
            // receives a" and goes on at b.
            unquoted->append(FText.substr(copied, quote + 1 - copied));
            copied = at = quote + 2;
            continue;
        }
        at = quote + 1;
        const bool ends = at == FText.size() || FText[at] == FSeparator || FText[at] == '\n' || FText[at] == '\r';
        if (!ends)
            throw TError(TError::TKind::QuoteOutOfPlace, FLine);
        if (!unquoted)
            return FText.substr(start, quote - start);
        unquoted->append(FText.substr(copied, quote - copied));
        return *unquoted;
    }
}

bool TCsvScanner::Next(std::vector<std::string_view>& fields)
{
    fields.clear();
    FUnquotedUsed = 0;
    // Empty lines make no row.
    while (FAt < FText.size() && (FText[FAt] == '\n' || FText[FAt] == '\r'))
        SkipLineEnd(FAt);
    if (FAt >= FText.size())
        return false;
    FRowLine = FLine;
    std::size_t at = FAt;
    for (;;) {
        if (at < FText.size() && FText[at] == '"') {
            fields.push_back(QuotedField(at));
        } else {
            const std::size_t start = at;
            while (at < FText.size()) {
                const char c = FText[at];
                if (c == FSeparator || c == '\n' || c == '\r')
                    break;
                if (c == '"')
                    throw TError(TError::TKind::QuoteOutOfPlace, FLine);
                ++at;
            }
            fields.push_back(FText.substr(start, at - start));
        }
        // A separator always promises another field, even at the end of the text: "a," gives "a"
        // and an empty one.
        if (at < FText.size() && FText[at] == FSeparator) {
            ++at;
            continue;
        }
        if (at < FText.size())
            SkipLineEnd(at);
        FAt = at;
        return true;
    }
}

} // namespace dodediz
