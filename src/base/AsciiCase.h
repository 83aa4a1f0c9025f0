#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace dodediz {

// Letter case as the job file, the currency list and the batch interpreter
// compare it: only the ASCII letters A to Z and a to z are the same letter
// in both cases; every other byte stands for itself.

constexpr char FoldAsciiCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with its ASCII capitals made small.
inline std::string FoldedAsciiCase(std::string_view text)
{
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldAsciiCase);
    return folded;
}

constexpr bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return FoldAsciiCase(x) == FoldAsciiCase(y);
    });
}

constexpr bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && SameIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace dodediz
