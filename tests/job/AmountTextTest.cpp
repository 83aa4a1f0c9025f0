#include "TestSupport.h"

#include "base/EDodedizError.h"
#include "job/AmountText.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>

using namespace dodediz;

namespace {

constexpr double Max = std::numeric_limits<double>::max();
constexpr double Tiny = std::numeric_limits<double>::denorm_min();

using dodediz::test::ErrorOf;

std::string Invalid(const std::string& text)
{
    return "\"" + text + "\" is an invalid float";
}

// Same value and same sign (tells 0 from -0).
::testing::AssertionResult SameAmount(double got, double want)
{
    if (got == want && std::signbit(got) == std::signbit(want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << " (" << AmountToText(got) << "), want " << want;
}

// Every test starts and ends with the separator the program uses.
class AmountTextTest : public ::testing::Test {
protected:
    TDecimalSeparator FSeparator { '.' };
};

} // namespace

TEST_F(AmountTextTest, TextReadIsWrittenBackInTheOneForm)
{
    struct Case {
        const char* read;
        const char* written;
    };
    const Case cases[] = {
        { "10", "10" },
        { "9.99", "9.99" },
        { "0.1", "0.1" },
        { "19.95", "19.95" },
        { "19.950", "19.95" },
        { "0", "0" },
        { "-0", "-0" },
        { "-5", "-5" },
        { "+7", "7" },
        { "  42  ", "42" },
        { ".5", "0.5" },
        { "5.", "5" },
        { "1e3", "1000" },
        { "1e20", "1E20" },
        { "1e-7", "1E-7" },
        { "0.00001", "0.00001" },
        { "0.000005", "5E-6" },
        { "-0.000001", "-1E-6" },
        { "1.5e300", "1.5E300" },
        { "1234567.891", "1234567.891" },
        { "0.3333333333333333333", "0.33333333333333" },
        { "0.6666666666666666666", "0.66666666666666" },
        { "12.345678901234567", "12.3456789012345" },
        { "10000000000000.5", "10000000000000.5" },
        { "100000000000000", "100000000000000" },
        { "-100000000000000", "-1E14" },
        { "123456789012345.6", "123456789012345.6" },
        { "-123456789012345.6", "-1.23456789012346E14" },
        { "1e15", "1E15" },
        { "12345678901234567", "1.23456789012346E16" },
        { "99999999999999.99", "100000000000000" },
        { "0.9999999999999999", "1" },
        { "1e-400", "0" },
        { "00012.500", "12.5" },
        { "1.5E+2", "150" },
        { "\t\r\n 7.25\x01\x1f ", "7.25" },
        { "-0.0e5", "-0" },
        { "-1e-400", "-0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AmountToText(TextToAmount(c.read)), c.written) << "read: \"" << c.read << '"';
}

TEST_F(AmountTextTest, WritesEachFormFromTheDoubleItself)
{
    struct Case {
        double amount;
        const char* written;
    };
    const Case cases[] = {
        // Step by step: fixed text, then the cut.
        { 19.95, "19.95" },
        { 0.3333333333333333, "0.33333333333333" },
        { 123456789012345.6, "123456789012345.6" },
        { 12345678901234567.0, "1.23456789012346E16" },
        { 123456789012345.0, "123456789012345" },
        { 1234567890123456.0, "1.23456789012346E15" },
        { -12345678901234.5, "-12345678901234.5" },
        // A cut, not a rounding (rounding would end in 6, 5, 3 and 5).
        { 12.345678901234567, "12.3456789012345" },
        { -12.345678901234567, "-12.3456789012345" },
        { 0.1234567890123456, "0.12345678901234" },
        { -10000000000000.25, "-10000000000000.2" },
        // Less than one part in 10^15 below a power of ten.
        { 99999999999999.99, "100000000000000" },
        { -99999999999999.99, "-1E14" },
        { 999999999999999.1, "1E15" },
        { 999999999999999.9, "1E15" },
        { 9.999999999999995, "10" },
        { -9.999999999999995, "-10" },
        { std::nextafter(10.0, 0.0), "10" },
        // Fifteen nines and nothing after them: exactly one part below.
        { 9.99999999999999, "9.99999999999999" },
        { 999999999999999.0, "999999999999999" },
        { 99999999999999.9, "99999999999999.9" },
        { -99999999999999.9, "-99999999999999.9" },
        { 9999999999999990.0, "9.99999999999999E15" },
        { 9.9999999999999, "9.9999999999999" },
        // Carry across a power of ten, fixed and exponent form.
        { 0.9999999999999999, "1" },
        { 0.09999999999999999, "0.1" },
        { -0.09999999999999999, "-0.1" },
        { 9.999999999999999e-10, "1E-9" },
        { -9.999999999999999e-10, "-1E-9" },
        // Around 0.00001.
        { 0.00001, "0.00001" },
        { std::nextafter(0.00001, 1.0), "0.00001" },
        { std::nextafter(0.00001, 0.0), "1E-5" },
        { 9.99999999999e-6, "9.99999999999E-6" },
        { 0.0000123456789012345, "0.0000123456789" },
        { 0.00001234, "0.00001234" },
        // The ends of the range.
        { Max, "1.79769313486232E308" },
        { -Max, "-1.79769313486232E308" },
        { Tiny, "4.94065645841247E-324" },
        { -Tiny, "-4.94065645841247E-324" },
        { std::numeric_limits<double>::min(), "2.2250738585072E-308" },
        { 1e16, "1E16" },
        { 1e22, "1E22" },
        { 1e23, "1E23" },
        { -0.5, "-0.5" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AmountToText(c.amount), c.written) << std::hexfloat << c.amount;
}

// Halves are decided on the exact decimal value of the double and rounded
// up; a value just below a half rounds down even where its 17-digit rounding
// would end in 5.
TEST_F(AmountTextTest, HalvesRoundUpOnTheExactValue)
{
    struct Case {
        double amount;
        const char* written;
    };
    const Case cases[] = {
        // Exactly ...25 at the 17th digit: half up gives 3 (half even would keep 2).
        { 100000000000000.25, "100000000000000.3" },
        { 100000000000000.234375, "100000000000000.2" },
        // Exactly ...5 at the 16th digit, in the exponent form.
        { 1000000000000005.0, "1.00000000000001E15" },
        { -1000000000000005.0, "-1.00000000000001E15" },
        { 1000000000000004.875, "1E15" },
        { 0x1p-22, "2.38418579101563E-7" }, // 2.384185791015625E-7 exactly
        { std::nextafter(0x1p-22, 0.0), "2.38418579101562E-7" },
        // 17 significant digits end in 5 here, the exact value does not.
        { 100000000000000.046875, "100000000000000" }, // ...000.046875
        { 100000000000000496.0, "1E17" }, // 10000000000000049|6
        // A run of nines past the 16th digit: a 26-digit rounding would
        // carry into the deciding digit (5.4999576951926249999999999999983E-9).
        { 0x1.79f4476d372a3p-28, "5.49995769519262E-9" },
        // And a run of zeros after an exact 5 (5.3209797208469750000000000000021E-9).
        { 0x1.6da7aa49bdcd6p-28, "5.32097972084698E-9" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AmountToText(c.amount), c.written) << std::hexfloat << c.amount;
}

TEST_F(AmountTextTest, ZeroNanAndInfinities)
{
    EXPECT_EQ(AmountToText(0.0), "0");
    EXPECT_EQ(AmountToText(-0.0), "-0");
    EXPECT_EQ(AmountToText(std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(AmountToText(std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(AmountToText(-std::numeric_limits<double>::infinity()), "-INF");
    // They are not numbers to read back.
    for (const char* text : { "NAN", "INF", "-INF" })
        EXPECT_EQ(ErrorOf([&] { TextToAmount(text); }), Invalid(text));
}

// An amount typed with at most 15 significant digits is written back exactly
// as typed, even where the double lies a little below it (8.03 is stored as
// 8.0299999999999993605...).
TEST_F(AmountTextTest, AmountTypedWithFifteenDigitsComesBackAsTyped)
{
    for (const char* text : { "8.03", "8.04", "8.11", "69110.76", "66617.43", "-927334.19", "0.07", "1.1", "4.35",
             "1234.5678", "0.00001234", "123456789.012345", "99999999999999.8", "12345678901234.5", "0.12345678901234",
             "-1.4", "100000000000000", "9.99999999999999", "999999999999999", "-99999999999999.9" })
        EXPECT_EQ(AmountToText(TextToAmount(text)), text);

    // Random decimals of 1 to 15 digits, placed so that the fixed form shows
    // them whole: at most 15 integer digits, at most 14 places.
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 100000; ++i) {
        const int digitCount = 1 + static_cast<int>(rng() % 15);
        std::string digits = std::to_string(rng() % 9 + 1);
        while (static_cast<int>(digits.size()) < digitCount)
            digits += static_cast<char>('0' + rng() % 10);
        while (digits.size() > 1 && digits.back() == '0')
            digits.pop_back();
        const int size = static_cast<int>(digits.size());
        // Places after the point: 0..14, keeping the value at 0.0001 or more.
        const int places = static_cast<int>(rng() % 15);
        std::string text;
        if (places >= size) {
            if (places - size > 3)
                continue;
            text = "0." + std::string(static_cast<std::size_t>(places - size), '0') + digits;
        } else if (places == 0) {
            text = digits;
        } else {
            text = digits.substr(0, static_cast<std::size_t>(size - places)) + "."
                + digits.substr(static_cast<std::size_t>(size - places));
        }
        const int integerDigits = places >= size ? 1 : size - places;
        if (rng() % 2 != 0 && integerDigits <= 14) // 15 integer digits and a sign take the exponent form
            text = "-" + text;
        ASSERT_EQ(AmountToText(TextToAmount(text)), text);
    }
}

TEST_F(AmountTextTest, TextsThatAreNotANumber)
{
    const char* texts[]
        = { "", " ", "   ", "\t\r\n", "1,5", " 1,5 ", "1 000", "1,000.50", "--5", "+-5", "-+5", ".", "+", "-", "+.",
              "-.e1", "e5", ".e2", "1e", "1e+", "1E-", "1e+-2", "1e2.5", "1.2.3", "12abc", "abc", "0x10", "$10", "10$",
              "1d3", "5 5", "- 5", "1e 5", "inf", "-inf", "infinity", "nan", "1_000", "\xef\xbc\x91", "1\u00a0000" };
    for (const char* text : texts)
        EXPECT_EQ(ErrorOf([&] { TextToAmount(text); }), Invalid(text)) << "text: \"" << text << '"';

    // A NUL is a control character: trimmed at the ends, not a number inside.
    EXPECT_THROW(TextToAmount(std::string("1\0"
                                          "2",
                     3)),
        EDodedizError);
    EXPECT_EQ(TextToAmount(std::string("\0"
                                       "12\0",
                  4)),
        12.0);
}

TEST_F(AmountTextTest, TextOf256CharactersIsNotANumber)
{
    const std::string digits255 = "1" + std::string(254, '0'); // 1E254
    EXPECT_EQ(AmountToText(TextToAmount(digits255)), "1E254");
    EXPECT_EQ(AmountToText(TextToAmount("  \t" + digits255 + "\r\n")), "1E254");
    const std::string places255 = "0." + std::string(252, '0') + "5"; // 5E-253
    EXPECT_EQ(AmountToText(TextToAmount(places255)), "5E-253");

    for (const std::string& text :
        { digits255 + "0", "0." + std::string(253, '0') + "5", "  " + digits255 + "0  ", std::string(300, '1') })
        EXPECT_EQ(ErrorOf([&] { TextToAmount(text); }), Invalid(text)) << text.size() << " characters";
}

TEST_F(AmountTextTest, BeyondTheLargestDoubleIsAnOverflow)
{
    for (const char* text : { "1e400", "-1e400", "1e5000", "1.797693134862321E308", "-1.8e308",
             "1e99999999999999999999", "0.00000000000000000001e330", " 2E308 " })
        EXPECT_EQ(ErrorOf([&] { TextToAmount(text); }), "Floating point overflow") << text;

    EXPECT_TRUE(SameAmount(TextToAmount("1.7976931348623157e308"), Max));
    EXPECT_TRUE(SameAmount(TextToAmount("1.7976931348623158e308"), Max));
    // The text written for the largest doubles reads back, although it lies
    // just past the largest double.
    EXPECT_TRUE(SameAmount(TextToAmount("1.79769313486232E308"), Max));
    EXPECT_TRUE(SameAmount(TextToAmount("-1.797693134862320E308"), -Max));
    EXPECT_TRUE(SameAmount(TextToAmount("17976931348623.2e295"), Max));
}

TEST_F(AmountTextTest, BelowTheSmallestDoubleIsZeroWithItsSign)
{
    struct Case {
        const char* text;
        double amount;
    };
    const Case cases[] = {
        { "1e-400", 0.0 },
        { "-1e-400", -0.0 },
        { "1e-99999999999999999999", 0.0 },
        { "-100000000000000000000e-345", -0.0 },
        { "2.4703282292062327e-324", 0.0 }, // just below half the smallest subnormal
        { "2.4703282292062328e-324", Tiny }, // just above it
        { "3e-324", Tiny },
        { "-3e-324", -Tiny },
        { "4.94065645841247E-324", Tiny },
        { "1e-310", 1e-310 },
        { "-2.2250738585072E-308", -2.2250738585072e-308 },
        { "0e999999999999", 0.0 },
        { "-0.000e-99999999999", -0.0 },
        { "-0", -0.0 },
        { "-.0", -0.0 },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameAmount(TextToAmount(c.text), c.amount)) << c.text;
}

TEST_F(AmountTextTest, ReadsTheNearestDouble)
{
    struct Case {
        const char* text;
        double amount;
    };
    const Case cases[] = {
        { "19.95", 19.95 },
        { "0.1", 0.1 },
        { "+7", 7.0 },
        { "1.5E+2", 150.0 },
        { "00012.500", 12.5 },
        { "9007199254740993", 9007199254740992.0 }, // a tie: to even
        { "9007199254740993.0000000000000000000000001", 9007199254740994.0 },
        { "0.30000000000000001665334536937734810635447502136230468749", 0.3 },
        { "0.30000000000000001665334536937734810635447502136230468751", std::nextafter(0.3, 1.0) },
        { "123456789012345678901234567890", 123456789012345678901234567890.0 },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameAmount(TextToAmount(c.text), c.amount)) << c.text;
}

TEST_F(AmountTextTest, CommaAsSeparatorInBothDirections)
{
    {
        TDecimalSeparator comma(',');
        EXPECT_EQ(TDecimalSeparator::Current(), ',');
        EXPECT_EQ(TextToAmount("1,5"), 1.5);
        EXPECT_EQ(TextToAmount(",25"), 0.25);
        EXPECT_EQ(TextToAmount("-1,5e-7"), -1.5e-7);
        for (const char* text : { "1.5", "1.000,5", "1,5,0", "." })
            EXPECT_EQ(ErrorOf([&] { TextToAmount(text); }), Invalid(text)) << text;

        EXPECT_EQ(AmountToText(1.5), "1,5");
        EXPECT_EQ(AmountToText(19.95), "19,95");
        EXPECT_EQ(AmountToText(-12.345678901234567), "-12,3456789012345");
        EXPECT_EQ(AmountToText(1.25e20), "1,25E20");
        EXPECT_EQ(AmountToText(1e20), "1E20");
        EXPECT_EQ(AmountToText(5.5e-6), "5,5E-6");
        EXPECT_EQ(AmountToText(TextToAmount("0,000123")), "0,000123");
    }

    EXPECT_EQ(TDecimalSeparator::Current(), '.');
    EXPECT_EQ(TextToAmount("1.5"), 1.5);
    EXPECT_EQ(ErrorOf([] { TextToAmount("1,5"); }), Invalid("1,5"));
}

// The C locale's decimal point takes no part in either conversion. A locale
// with a decimal comma is used when one is installed, or built into a
// temporary folder when the locale sources are there.
TEST_F(AmountTextTest, DoesNotDependOnTheCLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    test::TempDir dir;
#ifdef _WIN32
    // Windows names its locales so.
    bool found = std::setlocale(LC_NUMERIC, "German_Germany.1252") != nullptr;
#else
    bool found = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    if (!found && std::filesystem::exists("/usr/share/i18n/locales/de_DE")) {
        if (test::RunProgram(
                { "localedef", "-i", "de_DE", "-f", "UTF-8", dir.File("de_DE.UTF-8") }, dir.Path().string())
                .ExitCode
            == 0) {
            setenv("LOCPATH", dir.Path().c_str(), 1);
            found = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        }
    }
#endif
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is available";

    // The C library now reads and writes a comma.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(std::strtod("1,5", nullptr), 1.5);

    EXPECT_EQ(TextToAmount("1.5"), 1.5);
    EXPECT_EQ(TextToAmount("-19.95e-3"), -0.01995);
    EXPECT_EQ(ErrorOf([] { TextToAmount("1,5"); }), Invalid("1,5"));
    EXPECT_EQ(AmountToText(19.95), "19.95");
    EXPECT_EQ(AmountToText(1.5e-7), "1.5E-7");

    std::setlocale(LC_NUMERIC, saved.c_str());
#ifndef _WIN32
    unsetenv("LOCPATH");
#endif
}

// Whatever double is written reads back without an error, with its sign,
// within one unit of the last digit the text keeps; and reading it a second
// time lands on the same double.
TEST_F(AmountTextTest, EveryDoubleReadsBackFromItsText)
{
    std::mt19937_64 rng(7);
    auto check = [](double x) {
        const std::string text = AmountToText(x);
        double y = 0;
        ASSERT_NO_THROW(y = TextToAmount(text)) << std::hexfloat << x << " written as " << text;
        ASSERT_EQ(std::signbit(y), std::signbit(x)) << text;
        const double m = std::fabs(x);
        // 15 significant digits rounded in the exponent form; in the fixed
        // form cut to 15 significant digits or to 14 places.
        const double kept = m < 0.00001 ? 0.5e-14 * m : 1.1e-14 * std::max(m, 1.0);
        const double bound = kept + m * 0x1p-52 + Tiny;
        ASSERT_LE(std::fabs(y - x), bound) << std::hexfloat << x << " written as " << text;
        ASSERT_EQ(TextToAmount(AmountToText(y)), y) << text;
    };
    for (int i = 0; i < 200000; ++i) {
        const double x = std::bit_cast<double>(rng());
        if (std::isfinite(x))
            check(x);
        check(static_cast<double>(rng() % 100000000) / 100.0);
        check(std::ldexp(static_cast<double>(rng() % (std::uint64_t(1) << 53)), static_cast<int>(rng() % 120) - 80));
    }
    double x = Max;
    for (int n = 0; n < 100; x = std::nextafter(x, 0.0), ++n) {
        check(x);
        check(-x);
    }
    x = Tiny;
    for (int n = 0; n < 100; x = std::nextafter(x, 1.0), ++n)
        check(x);
}
