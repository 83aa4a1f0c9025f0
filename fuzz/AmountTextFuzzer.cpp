// TextToAmount on any text, checked against an independent reading of the
// number grammar and the C library's correctly rounded strtod; AmountToText
// on the text's result and on the input's first eight bytes taken as a
// double: the text written must read back, and writing what it reads back
// gives the same text (but at 0.00001) and the same double.

#include "FuzzSupport.h"

#include "base/EDodedizError.h"
#include "job/AmountText.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

using namespace dodediz;
using namespace dodediz::fuzz;

namespace {

std::string_view TrimControls(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

// sign? digits* ('.' digits*)? ([eE] sign? digits+)?, with at least one
// digit before the exponent: written as a small state machine.
bool IsAmountText(std::string_view t)
{
    enum State { Start, Sign, Whole, Point, Fraction, E, ESign, EDigits } state = Start;
    bool mantissaDigit = false;
    for (char c : t) {
        const bool digit = c >= '0' && c <= '9';
        const bool sign = c == '+' || c == '-';
        switch (state) {
        case Start:
        case Sign:
            if (sign && state == Start)
                state = Sign;
            else if (digit)
                state = Whole, mantissaDigit = true;
            else if (c == '.')
                state = Point;
            else
                return false;
            break;
        case Whole:
            if (digit)
                break;
            if (c == '.')
                state = Point;
            else if ((c == 'e' || c == 'E') && mantissaDigit)
                state = E;
            else
                return false;
            break;
        case Point:
        case Fraction:
            if (digit)
                state = Fraction, mantissaDigit = true;
            else if ((c == 'e' || c == 'E') && mantissaDigit)
                state = E;
            else
                return false;
            break;
        case E:
            if (sign)
                state = ESign;
            else if (digit)
                state = EDigits;
            else
                return false;
            break;
        case ESign:
        case EDigits:
            if (!digit)
                return false;
            state = EDigits;
            break;
        }
    }
    return mantissaDigit && state != E && state != ESign;
}

std::uint64_t Bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

std::string Describe(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g (bits %016llx)", value, static_cast<unsigned long long>(Bits(value)));
    return buf;
}

double MustRead(const std::string& text, const char* property)
{
    try {
        return TextToAmount(text);
    } catch (const EDodedizError& e) {
        Fail(property, Visible(text) + ": " + e.what());
    }
}

// What every text that AmountToText writes for a finite amount must satisfy.
void CheckWritten(double amount)
{
    const std::string text = AmountToText(amount);
    FUZZ_CHECK(!text.empty() && text.size() <= 22, "a short text", text);
    for (char c : text)
        FUZZ_CHECK((c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'E', "digits, sign, point and E only", text);
    FUZZ_CHECK((text[0] == '-') == std::signbit(amount), "the sign is written", text + " for " + Describe(amount));

    const double back = MustRead(text, "the written text reads back");
    FUZZ_CHECK(std::signbit(back) == std::signbit(amount), "the sign reads back", text);
    // Writing what was read back gives the same text, and so the same
    // double. The one exception: a magnitude just below 0.00001 is written
    // in the exponent form, and may round up to "1E-5"; that reads as the
    // double of 0.00001, which is written "0.00001", a text of the same
    // double.
    const std::string again = AmountToText(back);
    const bool boundary = (text == "1E-5" && again == "0.00001") || (text == "-1E-5" && again == "-0.00001");
    FUZZ_CHECK(again == text || boundary, "writing what was read back gives the same text",
        text + " read as " + Describe(back) + " written as " + again);
    FUZZ_CHECK(Bits(MustRead(again, "the text of a read-back amount reads")) == Bits(back),
        "the text of a read-back amount reads as that amount", again);

    // 15 significant digits, rounded in the exponent form, cut in the fixed
    // form (below 1 at most 14 places); reading back adds up to half a unit
    // of the double's last bit.
    const double magnitude = std::fabs(amount);
    const double error = std::fabs(back - amount);
    const double kept = magnitude < 0.00001 ? 0.5e-14 * magnitude : 1e-14 * std::fmax(magnitude, 1.0);
    const double bound = kept + magnitude * 0x1p-52 + std::numeric_limits<double>::denorm_min();
    FUZZ_CHECK(error <= bound, "the text is within 15 digits of the amount",
        text + " for " + Describe(amount) + " reads as " + Describe(back));
}

void CheckText(std::string_view text)
{
    const std::string_view trimmed = TrimControls(text);
    const bool grammar = trimmed.size() < 256 && IsAmountText(trimmed);
    double amount;
    try {
        amount = TextToAmount(text);
    } catch (const EDodedizError& e) {
        const std::string message = e.what();
        if (!grammar) {
            // what() is a C string: a NUL byte in the text ends the message.
            const std::string expected = "\"" + std::string(text) + "\" is an invalid float";
            FUZZ_CHECK(message == expected.substr(0, expected.find('\0')), "the invalid-float message",
                Visible(text) + ": " + Visible(message));
            return;
        }
        FUZZ_CHECK(
            message == "Floating point overflow", "a number fails only by overflow", Visible(text) + ": " + message);
        const double reference = std::strtod(std::string(trimmed).c_str(), nullptr);
        FUZZ_CHECK(std::isinf(reference), "only numbers beyond the largest double overflow", Visible(text));
        return;
    }
    FUZZ_CHECK(grammar, "only texts of the number grammar are read", Visible(text));

    const double reference = std::strtod(std::string(trimmed).c_str(), nullptr);
    if (std::isinf(reference)) {
        // Up to the text written for the largest double, which reads as it.
        FUZZ_CHECK(std::fabs(amount) == DBL_MAX && std::signbit(amount) == std::signbit(reference),
            "just past the largest double reads as it", Visible(text) + " read as " + Describe(amount));
    } else {
        FUZZ_CHECK(Bits(amount) == Bits(reference), "the nearest double, as strtod finds it",
            Visible(text) + " read as " + Describe(amount) + ", strtod " + Describe(reference));
    }
    CheckWritten(amount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return -1;
    CheckText(std::string_view(reinterpret_cast<const char*>(data), size));

    if (size >= sizeof(double)) {
        double amount;
        std::memcpy(&amount, data, sizeof amount);
        if (std::isnan(amount))
            FUZZ_CHECK(AmountToText(amount) == "NAN", "NAN");
        else if (std::isinf(amount))
            FUZZ_CHECK(AmountToText(amount) == (amount < 0 ? "-INF" : "INF"), "INF");
        else
            CheckWritten(amount);
    }
    return 0;
}
