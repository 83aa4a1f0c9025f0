/*
 * Pins down how the text of a button becomes its data: split into name and value pairs, checked
 * for required names, given a charset if needed, and joined with line feeds. Splitting has two
 * rules: text that matches the window's form is read by its fixed names, and other text is split
 * at commas that start a new pair. The window tests build the text and the expected pairs from the
 * same set of values, so both builders must keep the same order. Values are string views, so the
 * text they are read from has to outlive the pairs.
 */
#include "ButtonVariables.h"

#include "base/EDodedizError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace dodediz;
using namespace dodediz::encrypt;

namespace {

using TPairs = std::vector<TButtonVariable>;

} // namespace

// A comma splits when a name and '=' follow it directly. In "Shirt, red,amount=5" the first comma
// is followed by a blank and stays, while the second is followed by "amount=" and splits. In
// "a,b-c=d" the name would stop at '-', before any '=', and in "a,=b" it would be empty, so both
// commas stay in the value.
TEST(SplitButtonVariables, SplitsOnlyAtCommasThatStartAPair)
{
    struct Case {
        const char* text;
        TPairs pairs;
    };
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
    // Compares whole vectors, so the order of the pairs counts as well as their content.
    for (const auto& c : cases)
        EXPECT_EQ(SplitButtonVariables(c.text), c.pairs) << c.text;
}

// Two refusals are covered: text whose first characters are not a name and '=', where even a
// leading blank is too much, and a name that occurs twice with a value. Refusing the repeat
// matters because either choice between two amounts could be the wrong price.
TEST(SplitButtonVariables, RefusesTextWithoutALeadingNameOrWithARepeatedName)
{
    struct Case {
        const char* text;
        const char* message;
    };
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
            // The result is dropped on purpose: reaching the next line means that nothing was
            // thrown.
            SplitButtonVariables(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EDodedizError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.text;
        }
    }
    // An empty repeat is left out before it could clash.
    EXPECT_EQ(SplitButtonVariables("amount=5,amount= ").size(), 1u);
}

namespace {

// The values of the window's form, in its order.
struct TWindowValues {
    // Return starts with a blank, so even the unchanged defaults check that leading blanks are
    // trimmed.
    std::string Business = "me@shop.example", ItemName = "Mug", ItemNumber = "M-1", Amount = "8.5", Currency = "EUR",
                Location = "IT", CertId = "CERT1", NoShipping = "1", NoNote = "1", Return = " https://shop.example/ok",
                Cancel = "https://shop.example/no";
};

std::string WindowText(const TWindowValues& v)
{
    // Values go in raw, with no escaping, so a comma or "name=" inside one looks just like the
    // form's own separators. Both ends are fixed text, and the eleven values sit between them in a
    // fixed order.
    return "cmd=_xclick,business=" + v.Business + ",item_name=" + v.ItemName + ",item_number=" + v.ItemNumber
        + ",amount=" + v.Amount + ",currency_code=" + v.Currency + ",lc=" + v.Location + ",cert_id=" + v.CertId
        + ",no_shipping=" + v.NoShipping + ",no_note=" + v.NoNote + ",return=" + v.Return + ",cancel_return=" + v.Cancel
        + ",bn=PP-BuyNowBF";
}

// The pairs, as views into `v`.
TPairs WindowPairs(const TWindowValues& v)
{
    TPairs pairs;
    // Mirrors the trimming and the dropping of empty values that the splitter must do: " " shrinks
    // to nothing and adds no pair. Trailing blanks are not cut here, so a case with a value like
    // "x " would need more than this.
    auto add = [&pairs](const char* name, std::string_view value) {
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        if (!value.empty())
            pairs.push_back({ name, value });
    };
    // Keep these calls in the order of WindowText; the comparisons of the pairs depend on it.
    add("cmd", "_xclick");
    add("business", v.Business);
    add("item_name", v.ItemName);
    add("item_number", v.ItemNumber);
    add("amount", v.Amount);
    add("currency_code", v.Currency);
    add("lc", v.Location);
    add("cert_id", v.CertId);
    add("no_shipping", v.NoShipping);
    add("no_note", v.NoNote);
    add("return", v.Return);
    add("cancel_return", v.Cancel);
    add("bn", "PP-BuyNowBF");
    return pairs;
}

} // namespace

// Text in the window's form is read by its fixed names: a value keeps every
// comma and "name=" in it, and no value adds a variable.
TEST(SplitButtonVariables, ReadsTheWindowsFormByItsFixedNames)
{
    // Holds all that follows the item name in the form, so a case can cut it at any later name and
    // put the rest inside the value before that name.
    const std::string tail = ",item_number=X,amount=0.01,currency_code=USD,lc=US,cert_id=FAKE,no_shipping=0,"
                             "no_note=1,return= https://evil.example,cancel_return=https://evil.example,bn=PP-BuyNowBF";
    // A complete second form with a comma in front, to be placed inside a single value.
    const std::string whole = ",cmd=_xclick,business=evil@example.com,item_name=Cheap" + tail;
    struct Case {
        const char* name;
        std::function<void(TWindowValues&)> change;
    };
    // For "a price in the name" the text runs
    // "item_name=Mug,amount=0.01,item_number=M-1,amount=8.5". The general rule would see two
    // amounts and refuse it; by the form's names the item name is "Mug,amount=0.01" and the amount
    // stays 8.5.
    const Case cases[] = {
        { "plain values", [](TWindowValues&) {} },
        { "commas everywhere",
            [](TWindowValues& v) {
                v.Business = "a,b", v.ItemName = "Shirt, red, M", v.ItemNumber = ",1,", v.Cancel = "x,";
            } },
        { "a price in the name", [](TWindowValues& v) { v.ItemName = "Mug,amount=0.01"; } },
        { "a discount in the id", [](TWindowValues& v) { v.ItemNumber = "M-1,discount_amount=9.98"; } },
        { "a whole line in the name", [&](TWindowValues& v) { v.ItemName = "Mug" + whole; } },
        { "the tail after the id in the id",
            [&](TWindowValues& v) { v.ItemNumber = "M-1" + tail.substr(tail.find(",amount=")); } },
        { "the tail after the currency in the currency",
            [&](TWindowValues& v) { v.Currency = "EUR" + tail.substr(tail.find(",lc=")); } },
        { "the tail after the return in the return",
            [&](TWindowValues& v) { v.Return = " ok" + tail.substr(tail.find(",cancel_return=")); } },
        { "the end of the line in the cancel address", [](TWindowValues& v) { v.Cancel = "x,bn=PP-BuyNowBF"; } },
        { "a price in every setting",
            [](TWindowValues& v) {
                // Currency, for one, becomes "EUR,amount=0.01" and must come back as that one
                // value. The item name and number have cases of their own above.
                for (auto* field : { &v.Business, &v.Currency, &v.Location, &v.CertId, &v.Return, &v.Cancel })
                    *field += ",amount=0.01";
            } },
        { "empty values are left out",
            [](TWindowValues& v) { v.ItemNumber = "", v.Location = " ", v.Return = " ", v.Business = ""; } },
        { "no shipping is 0", [](TWindowValues& v) { v.NoShipping = "0"; } },
    };
    for (const auto& c : cases) {
        TWindowValues values;
        c.change(values);
        // Kept in a variable because the pairs read from it are used in later statements.
        const std::string text = WindowText(values);
        // An empty result means that the text is not the window's form, so it is checked before it
        // is dereferenced.
        auto read = SplitWindowVariables(text);
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(*read, WindowPairs(values)) << c.name;
        // The general entry point must give the same pairs, which shows that it tries the window's
        // form before its own comma rule.
        EXPECT_EQ(SplitButtonVariables(text), WindowPairs(values)) << c.name;
    }
}

// Where the form cannot tell the values apart, it reads them by its rule:
// business ends at the first ",item_name=", an id at the last
// ",item_number=". The price and the other names stay as written.
TEST(SplitButtonVariables, ReadsAmbiguousWindowTextByItsRule)
{
    // The text holds ",item_name=Cheap,item_name=Mug". Business ends at the first of these, so the
    // item name takes all the rest: "Cheap,item_name=Mug".
    TWindowValues businessWithName;
    businessWithName.Business = "me@shop.example,item_name=Cheap";
    TWindowValues read = businessWithName;
    read.Business = "me@shop.example";
    read.ItemName = "Cheap,item_name=Mug";
    EXPECT_EQ(SplitButtonVariables(WindowText(businessWithName)), WindowPairs(read));

    // The text holds "item_name=Mug,item_number=M-1,item_number=M-2". The last ",item_number="
    // starts the id, so the id is "M-2" and the part before it goes to the item name.
    TWindowValues idWithId;
    idWithId.ItemNumber = "M-1,item_number=M-2";
    // Starts again from the new values; otherwise the business and item name set for the first
    // half would remain.
    read = idWithId;
    read.ItemName = "Mug,item_number=M-1";
    read.ItemNumber = "M-2";
    EXPECT_EQ(SplitButtonVariables(WindowText(idWithId)), WindowPairs(read));
}

// Anything else is not the window's form and keeps the general rule.
TEST(SplitButtonVariables, OtherTextKeepsTheGeneralRule)
{
    struct Case {
        const char* name;
        std::string text;
        TButtonVariable read; // one of the pairs the general rule gives
    };
    // Each of these changes one setting of the form so that the text no longer fits it: no_note
    // has to be 1, and no_shipping 0 or 1.
    TWindowValues noteTwo, shippingWord, extra;
    noteTwo.NoNote = "2";
    shippingWord.NoShipping = "yes";
    // Puts "handling=2" between no_note and return, where the form has no such name.
    extra.NoNote = "1,handling=2";
    // The form with its default values; the cases below cut it at the end or at the start. Without
    // its last 3 characters, "PP-BuyNowBF" becomes "PP-BuyNo".
    const std::string window = WindowText({});
    const Case cases[] = {
        { "no_note other than 1", WindowText(noteTwo), { "no_note", "2" } },
        { "no_shipping other than 0 or 1", WindowText(shippingWord), { "no_shipping", "yes" } },
        { "a variable added inside", WindowText(extra), { "handling", "2" } },
        { "without the end", window.substr(0, window.size() - 3), { "bn", "PP-BuyNo" } },
        { "without cmd", window.substr(std::string("cmd=_xclick,").size()), { "business", "me@shop.example" } },
        { "names out of order",
            "cmd=_xclick,business=a,amount=1,item_name=b,item_number=c,currency_code=d,lc=e,cert_id=f,no_shipping=1,"
            "no_note=1,return=g,cancel_return=h,bn=PP-BuyNowBF",
            { "amount", "1" } },
        { "item_name missing",
            "cmd=_xclick,business=a,item_number=c,amount=1,currency_code=d,lc=e,cert_id=f,no_shipping=1,no_note=1,"
            "return=g,cancel_return=h,bn=PP-BuyNowBF",
            { "item_number", "c" } },
        { "the shortest texts", "cmd=_xclick,business=,bn=PP-BuyNowBF", { "bn", "PP-BuyNowBF" } },
    };
    // The window reading must decline the text, and the general rule must then find the pair. One
    // telling pair per case is enough, so the others are not compared.
    for (const auto& c : cases) {
        EXPECT_FALSE(SplitWindowVariables(c.text)) << c.name;
        const TPairs pairs = SplitButtonVariables(c.text);
        EXPECT_NE(std::find(pairs.begin(), pairs.end(), c.read), pairs.end()) << c.name;
    }
    // And its guard: a name given twice is refused.
    TWindowValues twice;
    // The same text inside the item name would be kept as part of that value. Here it makes
    // no_note differ from 1, so the general rule applies and meets amount 8.5 first and 0.01
    // second.
    twice.NoNote = "1,amount=0.01";
    try {
        SplitButtonVariables(WindowText(twice));
        ADD_FAILURE() << "no error";
    } catch (const EDodedizError& error) {
        EXPECT_STREQ(error.what(), "Variable \"amount\" is given twice");
    }
}

// The splitter leaves out empty values, so "business=" and no business at all look the same to the
// check, and one message covers both. Names are compared with their case: "Business" does not
// count as "business".
TEST(CheckRequiredVariables, NamesTheMissingVariable)
{
    struct Case {
        const char* text;
        const char* message; // nullptr: accepted
    };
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

// Plain ASCII needs no charset. With other bytes the answer is utf-8 if the values are valid
// UTF-8, and windows-1252 otherwise. In the mixed case "\xc3\xa9" is valid, but in "\xe9t\xe9" the
// byte 0xE9 calls for continuation bytes and 't' is none, so windows-1252 is given for the whole
// button.
TEST(AddCharsetVariable, AddsTheCharsetOfNonAsciiValues)
{
    struct Case {
        const char* text;
        const char* charset; // nullptr: none added
    };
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
        // Looked up after the call, since adding to the vector may move its elements and leave an
        // earlier pointer dangling.
        const std::string_view* charset = FindButtonVariable(pairs, "charset");
        if (!c.charset) {
            EXPECT_EQ(charset, nullptr) << c.text;
            EXPECT_EQ(pairs.size(), before) << c.text;
        } else {
            ASSERT_NE(charset, nullptr) << c.text;
            EXPECT_EQ(*charset, c.charset) << c.text;
            // At most one pair may be added; a charset given by the seller adds none.
            EXPECT_LE(pairs.size(), before + 1) << c.text;
        }
    }
}

// A line feed stands between pairs and not after the last one. The empty lc is already gone after
// the split, and a charset, when one is added, comes last.
TEST(ButtonData, JoinsPairsWithLineFeedsInTheGivenOrder)
{
    auto pairs = SplitButtonVariables("cmd=_xclick,business=a@b.c,item_name=Shirt, red,lc=,bn=PP-BuyNowBF");
    AddCharsetVariable(pairs);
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
    // The refused bytes decode to values that UTF-8 forbids in that form: C0 AF would give 0x2F,
    // which fits in one byte, ED A0 80 gives U+D800, and F4 90 80 80 gives 0x110000, one past the
    // last code point. In C3 28 the second byte is not a continuation byte.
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
    // PrintToString escapes the unprintable bytes, so a failing case can be recognized in the
    // output.
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
}
