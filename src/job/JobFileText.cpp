/*
 * Turns a job file's whole numbers and booleans from text into values, and booleans back into
 * text. The parsers take the text whole: a blank or other character around a number makes it fail,
 * and the exception quotes the text as given. TextToBoolean asks IsNumber first and compares with
 * the two words only when that says no.
 */
#include "job/JobFileText.h"

#include "base/AsciiText.h"
#include "base/EDodedizError.h"

#include <cstdint>

namespace dodediz {

namespace {

// Whether the whole text is a number of the boolean's form; `nonZero` tells
// whether any digit before the exponent is other than 0. Decided on the
// digits themselves, so 1E-400 is not zero even if no double holds it.
bool IsNumber(std::string_view text, bool& nonZero)
{
    std::size_t i = 0;
    nonZero = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    for (; i < text.size() && IsAsciiDigit(text[i]); ++i, ++digits)
        nonZero = nonZero || text[i] != '0';
    // A digit must stand before the point, so ".5" is no number.
    if (digits == 0)
        return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        for (; i < text.size() && IsAsciiDigit(text[i]); ++i, ++fraction)
            nonZero = nonZero || text[i] != '0';
        if (fraction == 0)
            return false;
    }
    // Exponent digits leave `nonZero` alone: 0E5 stays zero.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponent = 0;
        for (; i < text.size() && IsAsciiDigit(text[i]); ++i)
            ++exponent;
        if (exponent == 0)
            return false;
    }
    return i == text.size();
}

} // namespace

int TextToInteger(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        throw EDodedizError::Format("\"%s\" is an invalid integer", std::string(text));
    // The negative side reaches one further: "-2147483648" passes, "2147483648" fails.
    const std::int64_t limit = negative ? std::int64_t { INT32_MAX } + 1 : INT32_MAX;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!IsAsciiDigit(text[i]))
            throw EDodedizError::Format("\"%s\" is an invalid integer", std::string(text));
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps `value` far from the 64-bit limit, however long the text
        // is.
        if (value > limit)
            throw EDodedizError::Format("\"%s\" is an invalid integer", std::string(text));
    }
    return static_cast<int>(negative ? -value : value);
}

bool TextToBoolean(std::string_view text)
{
    bool nonZero = false;
    // `nonZero` counts only if the whole text is a number: "1x" sets it and still fails below.
    if (IsNumber(text, nonZero))
        return nonZero;
    if (SameIgnoringAsciiCase(text, "TRUE"))
        return true;
    if (SameIgnoringAsciiCase(text, "FALSE"))
        return false;
    throw EDodedizError::Format("\"%s\" is not a valid boolean.", std::string(text));
}

std::string BooleanToText(bool value)
{
    return value ? "-1" : "0";
}

} // namespace dodediz
