/*
 * Checks the path from the seller's one-line text to the data that gets signed:
 * SplitButtonVariables makes an ordered list of pairs, CheckRequiredVariables refuses a list
 * without the needed names, AddCharsetVariable may append one pair, and ButtonData joins the list
 * with line feeds. The later tests build their input with the splitter, so its rules, such as
 * leaving out empty values, hold there too. IsValidUtf8 is tested by itself with sequences at the
 * edges of the encoding. Each test is a table of inputs with the expected result or the exact
 * error message.
 */
#include "ButtonVariables.h"

#include "base/EDodedizError.h"

#include <gtest/gtest.h>

using namespace dodediz;
using namespace dodediz::encrypt;

namespace {

using TPairs = std::vector<TButtonVariable>;

} // namespace

TEST(SplitButtonVariables, SplitsOnlyAtCommasThatStartAPair)
{
    struct Case {
        const char* text;
        TPairs pairs;
    };
    // A comma ends a value when a name and '=' follow directly. In "item_name=Shirt, red,amount=5"
    // a blank follows the first comma, so it stays in the value, while "amount=" after the second
    // begins a new pair. By the same rule " y=1", "=b" and "b-c=d" begin nothing: a blank, an
    // empty name and a '-' do not make a name.
    const Case cases[] = {
        { "cmd=_xclick,business=a@b.c", { { "cmd", "_xclick" }, { "business", "a@b.c" } } },
        // A comma followed by plain text belongs to the value.
        { "item_name=Shirt, red,amount=5", { { "item_name", "Shirt, red" }, { "amount", "5" } } },
        { "item_name=a,,b,amount=5", { { "item_name", "a,,b" }, { "amount", "5" } } },
        { "item_name=x, y=1", { { "item_name", "x, y=1" } } },
        { "item_name=a,=b", { { "item_name", "a,=b" } } },
        { "item_name=a,b-c=d", { { "item_name", "a,b-c=d" } } },
        { "item_name=ends with comma,", { { "item_name", "ends with comma," } } },
        // '=' inside a value is kept.
        { "return=https://x.example/?a=1&b=2", { { "return", "https://x.example/?a=1&b=2" } } },
        // Blanks around values are trimmed: the batch line gives return a leading blank.
        { "no_note=1,return= https://x.example/ok,bn=PP",
            { { "no_note", "1" }, { "return", "https://x.example/ok" }, { "bn", "PP" } } },
        { "a=\t two words \t", { { "a", "two words" } } },
        // Empty values are left out, also when only blanks remain.
        { "cmd=_xclick,lc=,return= ,cancel_return=,bn=PP", { { "cmd", "_xclick" }, { "bn", "PP" } } },
        { "a=", {} },
        // Everything else a seller may type stays byte for byte.
        { "item_name=<script>alert(1)</script>,x=%41 'q'",
            { { "item_name", "<script>alert(1)</script>" }, { "x", "%41 'q'" } } },
        { "item_name=Caf\xc3\xa9,Name_2=\xe9t\xe9", { { "item_name", "Caf\xc3\xa9" }, { "Name_2", "\xe9t\xe9" } } },
        // Names are letters, digits and '_'; case is kept.
        { "on0=Size,os0=M,CUSTOM=1", { { "on0", "Size" }, { "os0", "M" }, { "CUSTOM", "1" } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitButtonVariables(c.text), c.pairs) << c.text;
}

TEST(SplitButtonVariables, RefusesTextWithoutALeadingNameOrWithARepeatedName)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Blanks are trimmed around values but not before the first name, so " cmd=_xclick" is
    // refused. In the mug case the item name itself brings in a well-formed amount pair, and the
    // seller's real amount then counts as the repeat that stops the run.
    const Case cases[] = {
        { "", "The button variables do not begin with a name and \"=\"" },
        { "=x,business=a", "The button variables do not begin with a name and \"=\"" },
        { " cmd=_xclick", "The button variables do not begin with a name and \"=\"" },
        { "just text", "The button variables do not begin with a name and \"=\"" },
        // A product named "Mug,amount=0.01" must not sell the mug for a cent.
        { "item_name=Mug,amount=0.01,amount=12", "Variable \"amount\" is given twice" },
        { "business=a,business=b", "Variable \"business\" is given twice" },
    };
    for (const auto& c : cases) {
        try {
            // If nothing is thrown, control reaches ADD_FAILURE. Without that line, text that is
            // wrongly accepted would pass unnoticed.
            SplitButtonVariables(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EDodedizError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.text;
        }
    }
    // An empty repeat is left out before it could clash.
    EXPECT_EQ(SplitButtonVariables("amount=5,amount= ").size(), 1u);
}

TEST(CheckRequiredVariables, NamesTheMissingVariable)
{
    struct Case {
        const char* text;
        const char* message; // nullptr: accepted
    };
    // The splitter has already dropped pairs with empty values, so "business=" and no business at
    // all give the same message. Names are compared with their case, so "Business" does not stand
    // in for "business".
    const Case cases[] = {
        { "business=a@b.c,cert_id=XYZ", nullptr },
        { "cmd=_xclick,cert_id=XYZ", "Variable \"business\" is missing or empty" },
        { "business=,cert_id=XYZ", "Variable \"business\" is missing or empty" },
        { "business=a@b.c,cert_id= ", "Variable \"cert_id\" is missing or empty" },
        { "Business=a@b.c,cert_id=XYZ", "Variable \"business\" is missing or empty" },
    };
    for (const auto& c : cases) {
        auto pairs = SplitButtonVariables(c.text);
        if (!c.message) {
            EXPECT_NO_THROW(CheckRequiredVariables(pairs)) << c.text;
            continue;
        }
        try {
            CheckRequiredVariables(pairs);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EDodedizError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.text;
        }
    }
}

TEST(AddCharsetVariable, AddsTheCharsetOfNonAsciiValues)
{
    struct Case {
        const char* text;
        const char* charset; // nullptr: none added
    };
    // ASCII text reads the same in either charset and gets none. In the mixed case C3 A9 alone
    // would be UTF-8, but E9 followed by 't' is not, and one charset must serve the whole list, so
    // windows-1252 is chosen.
    const Case cases[] = {
        { "item_name=Plain mug", nullptr },
        { "item_name=Caf\xc3\xa9 cr\xc3\xa8me", "utf-8" },
        { "item_name=\xe2\x82\xac 5,os0=\xf0\x9f\x98\x80", "utf-8" },
        { "item_name=Caf\xe9", "windows-1252" },
        // One value that is not UTF-8 decides for all of them.
        { "item_name=Caf\xc3\xa9,os0=\xe9t\xe9", "windows-1252" },
        // A charset the seller gives is kept as given.
        { "item_name=Caf\xe9,charset=iso-8859-1", "iso-8859-1" },
    };
    for (const auto& c : cases) {
        auto pairs = SplitButtonVariables(c.text);
        auto before = pairs.size();
        AddCharsetVariable(pairs);
        // The lookup comes after AddCharsetVariable, as that call may add the very pair looked
        // for.
        const std::string* charset = FindButtonVariable(pairs, "charset");
        if (!c.charset) {
            EXPECT_EQ(charset, nullptr) << c.text;
            EXPECT_EQ(pairs.size(), before) << c.text;
        } else {
            ASSERT_NE(charset, nullptr) << c.text;
            EXPECT_EQ(*charset, c.charset) << c.text;
            // One more pair is allowed, not required: the list grows when the charset is added and
            // keeps its size when the seller gave one.
            EXPECT_LE(pairs.size(), before + 1) << c.text;
        }
    }
}

TEST(ButtonData, JoinsPairsWithLineFeedsInTheGivenOrder)
{
    auto pairs = SplitButtonVariables("cmd=_xclick,business=a@b.c,item_name=Shirt, red,lc=,bn=PP-BuyNowBF");
    AddCharsetVariable(pairs);
    // The comma in "Shirt, red" needs no escaping because line feeds divide the pairs. The empty
    // lc is gone, plain ASCII brought no charset, and no line feed follows the last pair.
    EXPECT_EQ(ButtonData(pairs), "cmd=_xclick\nbusiness=a@b.c\nitem_name=Shirt, red\nbn=PP-BuyNowBF");

    pairs = SplitButtonVariables("item_name=\xc3\xa9");
    AddCharsetVariable(pairs);
    EXPECT_EQ(ButtonData(pairs), "item_name=\xc3\xa9\ncharset=utf-8");
    EXPECT_EQ(ButtonData({}), "");
}

TEST(IsValidUtf8, AcceptsOnlyWellFormedSequences)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // The overlong forms spell a character in more bytes than it needs: C0 AF carries the bits of
    // 2F, the '/', which must be written as one byte. F4 8F BF BF is the highest code point and F4
    // 90 80 80 the next one up, so the two mark the upper limit. 80 is a continuation byte with no
    // lead before it, and in C3 28 the second byte is no continuation byte.
    const Case cases[] = {
        { "", true },
        { "plain", true },
        { "\xc3\xa9", true },
        { "\xe2\x82\xac", true },
        { "\xf0\x9f\x98\x80", true },
        { "\xf4\x8f\xbf\xbf", true }, // U+10FFFF
        { "\xe9", false }, // windows-1252 e acute
        { "\xc3", false }, // cut short
        { "\xe2\x82", false },
        { "\xc0\xaf", false }, // overlong '/'
        { "\xe0\x80\xaf", false },
        { "\xed\xa0\x80", false }, // UTF-16 surrogate
        { "\xf4\x90\x80\x80", false }, // past U+10FFFF
        { "\x80", false },
        { "\xc3\x28", false },
    };
    // PrintToString writes unprintable bytes as escapes, so a failure message can be read even
    // when the input is not valid text.
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
}
