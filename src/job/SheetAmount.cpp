#include "job/SheetAmount.h"

#include "base/AsciiText.h"
#include "base/EDodedizError.h"
#include "job/AmountText.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace dodediz {

namespace {

// Currency signs as spreadsheets write them, longest first.
constexpr std::array<std::string_view, 22> CurrencySigns { "US$", "HK$", "NZ$", "CA$", "AU$", "R$", "A$", "C$", "kr.",
    "kr", "z\xC5\x82", "K\xC4\x8D", "Fr.", "$", "\xE2\x82\xAC" /* euro */, "\xC2\xA3" /* pound */, "\xC2\xA5" /* yen */,
    "\xE2\x82\xB9" /* rupee */, "\xE2\x82\xA9" /* won */, "\xE2\x82\xBD" /* rouble */, "\xE2\x82\xBA" /* lira */,
    "\xE0\xB8\xBF" /* baht */ };

// Blanks a number may be grouped with: space, no-break space, narrow
// no-break space.
bool TakeGroupBlank(std::string_view& text)
{
    for (std::string_view blank :
        { std::string_view(" "), std::string_view("\xC2\xA0"), std::string_view("\xE2\x80\xAF") }) {
        if (text.starts_with(blank)) {
            text.remove_prefix(blank.size());
            return true;
        }
    }
    return false;
}

std::string_view TrimBlanks(std::string_view text)
{
    for (;;) {
        text = TrimBlanksAndControls(text);
        std::string_view rest = text;
        if (TakeGroupBlank(rest)) {
            text = rest;
            continue;
        }
        bool trimmed = false;
        for (std::string_view blank : { std::string_view("\xC2\xA0"), std::string_view("\xE2\x80\xAF") }) {
            if (text.ends_with(blank)) {
                text.remove_suffix(blank.size());
                trimmed = true;
            }
        }
        if (!trimmed)
            return text;
    }
}

bool IsCurrencyCode(std::string_view text)
{
    return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The number without a currency before or after it.
std::string_view WithoutCurrency(std::string_view text)
{
    text = TrimBlanks(text);
    for (std::string_view sign : CurrencySigns) {
        if (text.starts_with(sign)) {
            text = TrimBlanks(text.substr(sign.size()));
            break;
        }
        if (text.ends_with(sign)) {
            text = TrimBlanks(text.substr(0, text.size() - sign.size()));
            break;
        }
    }
    if (text.size() > 3 && IsCurrencyCode(text.substr(0, 3)))
        text = TrimBlanks(text.substr(3));
    else if (text.size() > 3 && IsCurrencyCode(text.substr(text.size() - 3)))
        text = TrimBlanks(text.substr(0, text.size() - 3));
    return text;
}

[[noreturn]] void Invalid(std::string_view written)
{
    throw EDodedizError::Format("\"%s\" is an invalid float", std::string(written));
}

struct TNumberParts {
    bool Negative = false;
    std::string Digits; // the integer part
    std::string Fraction; // the decimals
};

// Splits "1.234,56" and its kin into sign, integer digits and decimals, the
// grouping checked; nothing when the text is not such a number.
std::optional<TNumberParts> SplitNumber(std::string_view text, std::string_view written)
{
    TNumberParts parts;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        parts.Negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Groups of digits and what stands between them.
    std::vector<std::string> groups(1);
    std::vector<char> between;
    while (!text.empty()) {
        if (IsAsciiDigit(text.front())) {
            groups.back().push_back(text.front());
            text.remove_prefix(1);
            continue;
        }
        char separator = text.front();
        if (separator == '.' || separator == ',' || separator == '\'')
            text.remove_prefix(1);
        else if (TakeGroupBlank(text))
            separator = ' ';
        else
            return std::nullopt;
        between.push_back(separator);
        groups.emplace_back();
    }
    if (std::any_of(groups.begin(), groups.end(), [](const std::string& g) { return g.empty(); }) && groups.size() > 1)
        return std::nullopt;
    if (groups.front().empty())
        return std::nullopt;
    // The decimal separator is the last point or comma when it stands once
    // and after every other separator; the others group by threes.
    std::size_t decimalAt = between.size();
    if (!between.empty() && (between.back() == '.' || between.back() == ',')) {
        const char last = between.back();
        const bool once = std::count(between.begin(), between.end(), last) == 1;
        const bool others = between.size() > 1;
        if (once && (others || groups.back().size() != 3 || groups.front() == "0" || groups.front().size() > 3)) {
            decimalAt = between.size() - 1;
        } else if (once) {
            // "1,234" or "1.234" alone: a thousand, or a number of three
            // decimals.
            throw EDodedizError("\"" + std::string(written) + "\" could be " + groups.front() + groups.back() + " or "
                + groups.front() + "." + groups.back() + ": write it without grouping, or with all its decimals");
        }
    }
    for (std::size_t i = 0; i < between.size(); ++i) {
        if (i == decimalAt)
            break;
        // Grouping: one kind of separator, groups of three after the first.
        if (between[i] != between[0] || groups[i + 1].size() != 3 || groups[0].size() > 3)
            return std::nullopt;
    }
    for (std::size_t i = 0; i <= decimalAt && i < groups.size(); ++i)
        parts.Digits += groups[i];
    if (decimalAt < between.size())
        parts.Fraction = groups.back();
    return parts;
}

} // namespace

namespace {

// Most amounts are written plainly ("19.95", "-3", "12"): read at once.
bool IsPlainAmount(std::string_view text)
{
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return IsAsciiDigit(c); });
    };
    if (whole.empty() || !digits(whole) || !digits(decimals) || (point != std::string_view::npos && decimals.empty()))
        return false;
    // "1.234" reads two ways.
    return !(decimals.size() == 3 && whole.size() <= 3 && whole != "0");
}

} // namespace

double SheetAmount(std::string_view written)
{
    if (IsPlainAmount(written) && TDecimalSeparator::Current() == '.')
        return TextToAmount(written);
    // A sign may stand before the currency: "-$5.00".
    std::string_view rest = TrimBlanks(written);
    const bool negative = rest.starts_with('-') && rest.size() > 1 && !IsAsciiDigit(rest[1]) && rest[1] != '.';
    if (negative)
        rest.remove_prefix(1);
    const std::string signedNumber = (negative ? "-" : "") + std::string(WithoutCurrency(rest));
    const std::string_view number = signedNumber;
    // Exponents and everything else a typed amount may be go as typed.
    const bool exponent = number.find_first_of("eE") != std::string_view::npos;
    if (exponent || number.empty()) {
        std::string text(number);
        if (TDecimalSeparator::Current() != '.')
            std::replace(text.begin(), text.end(), '.', TDecimalSeparator::Current());
        try {
            return TextToAmount(text);
        } catch (const EDodedizError& error) {
            if (error.Message().ends_with("is an invalid float"))
                Invalid(written);
            throw;
        }
    }
    const std::optional<TNumberParts> parts = SplitNumber(number, written);
    if (!parts)
        Invalid(written);
    std::string text = (parts->Negative ? "-" : "") + parts->Digits;
    if (!parts->Fraction.empty())
        text += TDecimalSeparator::Current() + parts->Fraction;
    return TextToAmount(text);
}

} // namespace dodediz
