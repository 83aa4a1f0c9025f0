#pragma once

#include <cstddef>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dodediz {

// Reads the rows of CSV text as RFC 4180 has them, strictly: a field is
// quoted whole or not at all, a quote inside a quoted field is doubled,
// quoted fields may hold separators and line breaks, and a row ends at LF,
// CRLF or a lone CR. Blanks belong to their field. An empty line is no row.
// Fields are views into the text, or into the scanner where a doubled quote
// was undone, valid until the next row is read.
class TCsvScanner {
public:
    // What is wrong, and on which line (counted from 1 at the text's start).
    struct TError : std::runtime_error {
        enum class TKind { QuoteOutOfPlace, QuoteNotClosed };
        TError(TKind kind, std::size_t line);
        TKind Kind;
        std::size_t Line;
    };

    TCsvScanner(std::string_view text, char separator);

    // The next row's fields; false at the end of the text. Throws TError.
    bool Next(std::vector<std::string_view>& fields);
    // The line on which the row last read starts.
    std::size_t RowLine() const { return FRowLine; }

private:
    std::string_view QuotedField(std::size_t& at);
    // Moves past one line end at `at`, counting it.
    void SkipLineEnd(std::size_t& at);

    std::string_view FText;
    char FSeparator;
    std::size_t FAt = 0;
    std::size_t FLine = 1;
    std::size_t FRowLine = 1;
    // Fields whose doubled quotes were undone, reused from row to row.
    std::deque<std::string> FUnquoted;
    std::size_t FUnquotedUsed = 0;
};

} // namespace dodediz
