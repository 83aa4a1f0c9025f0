#include "job/AmountText.h"

#include "base/AsciiText.h"
#include "base/EDodedizError.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace dodediz {

namespace {

// The separator of TDecimalSeparator: '.' until an object sets another.
std::atomic<char> gSeparator { '.' };

// Significant digits both text forms can look at: at most 16 are kept (fixed
// form) and the digit after the last kept one decides the rounding.
constexpr int KnownDigits = 17;

// The first KnownDigits significant digits of a positive decimal number and
// its decimal exponent: value = D[0].D[1]D[2]... * 10^Exp. Digits past the end
// of a shorter number are '0'.
struct TLeadingDigits {
    char D[KnownDigits];
    int Exp;
};

void SetFromInteger(TLeadingDigits& out, std::uint64_t n, int shift)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, n);
    const int len = static_cast<int>(res.ptr - buf);
    std::fill(std::begin(out.D), std::end(out.D), '0');
    std::memcpy(out.D, buf, static_cast<std::size_t>(std::min(len, KnownDigits)));
    out.Exp = len - 1 + shift;
}

// Reads "d.ddd...e+XX" as written by to_chars in scientific form.
void SetFromScientific(TLeadingDigits& out, const char* text, const char* end)
{
    std::fill(std::begin(out.D), std::end(out.D), '0');
    int n = 0;
    const char* p = text;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.' && n < KnownDigits)
            out.D[n++] = *p;
    }
    ++p; // 'e'
    const bool negative = *p == '-';
    ++p;
    int exp = 0;
    std::from_chars(p, end, exp);
    out.Exp = negative ? -exp : exp;
}

// The leading digits of the exact decimal value of a positive finite double.
TLeadingDigits ExactLeadingDigits(double magnitude)
{
    TLeadingDigits out;

    // magnitude = mantissa * 2^exp2 with an odd mantissa.
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biased = static_cast<int>(bits >> 52);
    std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
    int exp2 = -1074;
    if (biased != 0) {
        mantissa |= std::uint64_t(1) << 52;
        exp2 = biased - 1075;
    }
    const int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    exp2 += zeros;

    // Whole numbers and short binary fractions (10, 19.5, 0.25) are exact
    // integers times a power of ten: mantissa * 2^exp2 = mantissa * 5^-exp2 * 10^exp2.
    if (exp2 >= 0) {
        if (std::bit_width(mantissa) + exp2 <= 64) {
            SetFromInteger(out, mantissa << exp2, 0);
            return out;
        }
    } else if (exp2 >= -27) {
        std::uint64_t power = 1;
        for (int i = 0; i < -exp2; ++i)
            power *= 5;
        std::uint64_t scaled;
        if (!__builtin_mul_overflow(mantissa, power, &scaled)) {
            SetFromInteger(out, scaled, exp2);
            return out;
        }
    }

    // Otherwise ask for 26 correctly rounded digits. Digits 1..17 are exact
    // unless rounding carried into them, which can only have happened when
    // digits 18..26 came out all '0'.
    constexpr int FastDigits = 26;
    char buf[800];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, FastDigits - 1);
    bool carried = true;
    for (int i = KnownDigits + 1; i <= FastDigits; ++i) // digit i is buf[i]: buf[1] is the point
        carried = carried && buf[i] == '0';
    SetFromScientific(out, buf, res.ptr);
    if (carried) {
        // Rare: write the whole expansion. Its last non-zero digit stands at
        // 10^exp2 (or further left for a whole number), so this many digits
        // after the point hold it exactly, without any rounding.
        const int precision = out.Exp - std::min(exp2, 0);
        res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, precision);
        SetFromScientific(out, buf, res.ptr);
    }
    return out;
}

// Keeps `count` significant digits, rounding half up on the next one; digits
// after the kept ones become '0'. A carry out of the first digit raises Exp.
TLeadingDigits RoundHalfUp(const TLeadingDigits& in, int count)
{
    TLeadingDigits out = in;
    std::fill(out.D + count, std::end(out.D), '0');
    if (in.D[count] < '5')
        return out;
    int i = count - 1;
    while (i >= 0 && out.D[i] == '9')
        out.D[i--] = '0';
    if (i >= 0) {
        ++out.D[i];
    } else {
        out.D[0] = '1';
        ++out.Exp;
    }
    return out;
}

std::string ExponentText(bool negative, const TLeadingDigits& digits, char separator)
{
    const TLeadingDigits r = RoundHalfUp(digits, 15);
    char buf[32];
    int n = 0;
    if (negative)
        buf[n++] = '-';
    buf[n++] = r.D[0];
    int last = 14;
    while (last > 0 && r.D[last] == '0')
        --last;
    if (last > 0) {
        buf[n++] = separator;
        std::memcpy(buf + n, r.D + 1, static_cast<std::size_t>(last));
        n += last;
    }
    buf[n++] = 'E';
    if (r.Exp < 0)
        buf[n++] = '-';
    n = static_cast<int>(std::to_chars(buf + n, buf + sizeof buf, std::abs(r.Exp)).ptr - buf);
    return std::string(buf, static_cast<std::size_t>(n));
}

[[noreturn]] void ThrowInvalid(std::string_view text)
{
    // Built by hand so that the text stands in the message byte for byte.
    std::string message;
    message.reserve(text.size() + 22);
    message += '"';
    message += text;
    message += "\" is an invalid float";
    throw EDodedizError(message);
}

// Whether the significant digits of a checked number text, starting at its
// first non-zero mantissa digit, are at most 179769313486232 (the digits of
// the text written for the largest double), as decimal fractions.
bool NotAboveLargestText(std::string_view text, int firstNonZero, char separator)
{
    constexpr std::string_view Largest = "179769313486232";
    std::size_t i = 0;
    int seen = 0; // mantissa digits passed
    for (; i < text.size(); ++i) {
        if (IsAsciiDigit(text[i]) && seen++ == firstNonZero)
            break;
    }
    std::size_t k = 0;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == separator)
            continue;
        const char limit = k < Largest.size() ? Largest[k] : '0';
        ++k;
        if (text[i] != limit)
            return text[i] < limit;
    }
    return true;
}

// The decimal digits the text forms start from. A normal double that reads
// back from a decimal of at most 15 significant digits came from that one
// decimal (no two such decimals give the same normal double): 8.03 is stored
// as 8.0299999999999993605..., whose exact digits would be written as
// "8.02999999999999". Starting from the decimal writes back what was typed.
// Every other double is taken at its exact decimal value.
TLeadingDigits AmountDigits(double magnitude)
{
    if (magnitude >= std::numeric_limits<double>::min()) {
        char buf[32];
        const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
        const auto mantissaChars = std::find(buf, res.ptr, 'e') - buf;
        const auto significant = mantissaChars > 1 ? mantissaChars - 1 : mantissaChars; // less the point
        if (significant <= 15) {
            TLeadingDigits out;
            SetFromScientific(out, buf, res.ptr);
            return out;
        }
    }
    return ExactLeadingDigits(magnitude);
}

} // namespace

// One walk from the double to its digits and exponent: its steps hand each
// other half-made digits, which pieces of their own would pass around.
// NOLINTNEXTLINE(readability-function-size)
std::string AmountToText(double amount)
{
    if (std::isnan(amount))
        return "NAN";
    const bool negative = std::signbit(amount);
    if (std::isinf(amount))
        return negative ? "-INF" : "INF";
    if (amount == 0)
        return negative ? "-0" : "0";

    const char separator = TDecimalSeparator::Current();
    const double magnitude = std::fabs(amount);
    TLeadingDigits digits = AmountDigits(magnitude);

    // Tiny magnitudes are always written with an exponent. The double nearest
    // to 0.00001 lies above the real 0.00001 and the one before it below, so
    // this comparison draws the line at the real value.
    if (magnitude < 0.00001)
        return ExponentText(negative, digits, separator);

    // Less than one part in 10^15 below a power of ten: write that power.
    // Fifteen nines and nothing after them (9.99999999999999, 999999999999999)
    // lie exactly one part below it and are written as they are, so that the
    // text of an amount always reads back to an amount with the same text.
    if (digits.Exp >= 0 && std::all_of(digits.D, digits.D + 15, [](char c) { return c == '9'; })
        && std::any_of(digits.D + 15, std::end(digits.D), [](char c) { return c != '0'; })) {
        std::fill(std::begin(digits.D), std::end(digits.D), '0');
        digits.D[0] = '1';
        ++digits.Exp;
    }

    // Fixed text with 15 places after the point, rounded at the 16th
    // significant digit or at the 15th place, whichever comes first.
    const int kept = std::min(16, digits.Exp + 16);
    const TLeadingDigits r = RoundHalfUp(digits, kept);
    const int integerDigits = r.Exp >= 0 ? r.Exp + 1 : 1;
    const int pointPos = (negative ? 1 : 0) + integerDigits + 1; // 1-based
    if (pointPos > 16)
        return ExponentText(negative, digits, separator);

    auto digitAt = [&r, kept](int i) { return i >= 0 && i < kept ? r.D[i] : '0'; };
    char buf[40];
    int n = 0;
    if (negative)
        buf[n++] = '-';
    if (r.Exp >= 0) {
        for (int i = 0; i <= r.Exp; ++i)
            buf[n++] = digitAt(i);
    } else {
        buf[n++] = '0';
    }
    buf[n++] = separator;
    for (int place = 1; place <= 15; ++place)
        buf[n++] = digitAt(r.Exp + place);

    // The text is cut, not rounded, to 15 digits (one more when the value
    // has exactly 15 integer digits and no sign).
    const int limit = negative ? 17 : 16;
    if (n > limit && pointPos < limit)
        n = limit;
    while (n > pointPos && buf[n - 1] == '0')
        --n;
    if (n == pointPos)
        --n;
    return std::string(buf, static_cast<std::size_t>(n));
}

// One reading of the text, sign to exponent, each step checking what the
// one before it left.
// NOLINTNEXTLINE(readability-function-size)
double TextToAmount(std::string_view text)
{
    const std::string_view t = TrimBlanksAndControls(text);
    if (t.size() >= 256)
        ThrowInvalid(text);

    // Checks the grammar and writes the number in the form from_chars reads
    // (no '+', '.' as the point), which does not depend on the C locale.
    const char separator = TDecimalSeparator::Current();
    char buf[260];
    std::size_t n = 0;
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        if (negative)
            buf[n++] = '-';
        ++i;
    }
    int mantissaDigits = 0;
    int integerDigits = 0;
    int firstNonZero = -1; // index among the mantissa digits
    for (; i < t.size() && IsAsciiDigit(t[i]); ++i, ++integerDigits, ++mantissaDigits) {
        if (firstNonZero < 0 && t[i] != '0')
            firstNonZero = mantissaDigits;
        buf[n++] = t[i];
    }
    if (i < t.size() && t[i] == separator) {
        buf[n++] = '.';
        for (++i; i < t.size() && IsAsciiDigit(t[i]); ++i, ++mantissaDigits) {
            if (firstNonZero < 0 && t[i] != '0')
                firstNonZero = mantissaDigits;
            buf[n++] = t[i];
        }
    }
    if (mantissaDigits == 0)
        ThrowInvalid(text);
    long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        buf[n++] = 'e';
        ++i;
        bool negativeExponent = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            negativeExponent = t[i] == '-';
            if (negativeExponent)
                buf[n++] = '-';
            ++i;
        }
        const std::size_t expStart = i;
        for (; i < t.size() && IsAsciiDigit(t[i]); ++i) {
            buf[n++] = t[i];
            exponent = std::min(exponent * 10 + (t[i] - '0'), 1000000L); // far beyond any double
        }
        if (i == expStart)
            ThrowInvalid(text);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != t.size())
        ThrowInvalid(text);

    if (firstNonZero < 0)
        return negative ? -0.0 : 0.0;

    double value = 0;
    const auto res = std::from_chars(buf, buf + n, value);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars reports both ends of the range this way and leaves the
        // value alone: beyond the largest double is an error, below the
        // smallest subnormal is zero.
        const long scientificExponent = exponent + (integerDigits - 1 - firstNonZero);
        if (scientificExponent <= 0)
            return negative ? -0.0 : 0.0;
        // The text written for the largest doubles, "1.79769313486232E308",
        // lies just past the largest double; it reads back as that double so
        // that every amount written can be read again.
        if (scientificExponent == 308 && NotAboveLargestText(t, firstNonZero, separator))
            return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
        throw EDodedizError("Floating point overflow");
    }
    if (res.ec != std::errc() || res.ptr != buf + n)
        ThrowInvalid(text); // not expected once the grammar has been checked
    if (std::isinf(value))
        throw EDodedizError("Floating point overflow");
    return value;
}

TDecimalSeparator::TDecimalSeparator(char separator)
    : FPrevious(gSeparator.exchange(separator, std::memory_order_relaxed))
{
}

TDecimalSeparator::~TDecimalSeparator()
{
    gSeparator.store(FPrevious, std::memory_order_relaxed);
}

char TDecimalSeparator::Current()
{
    return gSeparator.load(std::memory_order_relaxed);
}

} // namespace dodediz
