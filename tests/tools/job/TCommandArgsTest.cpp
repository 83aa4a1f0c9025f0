/*
 * Turns what TCommandArgs makes of a command line into one string, so that a single table can hold
 * both accepted lines and usage errors. The limits on how many names a line may have are tested
 * apart, on the object itself.
 */
#include "TCommandArgs.h"
#include "EUsageError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dodediz::jobcli::EUsageError;
using dodediz::jobcli::TCommandArgs;

namespace {

// What a command line gives: its names, the flag, the value, or the usage
// error's text.
std::string Parsed(const std::vector<std::string>& args)
{
    try {
        // The first list holds options without a value, the second those that need one:
        // "--replace=yes" is therefore unknown, while "--folder=" is accepted.
        const TCommandArgs parsed(args, { "--replace" }, { "--folder" });
        std::string text;
        // The range 0 to 9 is wider than any case needs, so the count of names raises no error
        // here.
        for (const std::string& name : parsed.Names(0, 9))
            text += "[" + name + "]";
        if (parsed.Has("--replace"))
            text += " replace";
        // Tests for presence, not for text: "--folder=" gives an empty value and still adds "
        // folder=".
        if (auto folder = parsed.Value("--folder"))
            text += " folder=" + *folder;
        return text;
    } catch (const EUsageError& error) {
        return std::string("usage: ") + error.what();
    }
}

TEST(TCommandArgs, OptionsAnywhereNamesInOrder)
{
    struct Case {
        std::vector<std::string> args;
        const char* parsed;
    };
    const Case cases[] = {
        { { "a.vjb", "--replace", "b.csv" }, "[a.vjb][b.csv] replace" },
        { { "--folder", "out", "a.vjb" }, "[a.vjb] folder=out" },
        { { "a.vjb", "--folder=out dir" }, "[a.vjb] folder=out dir" },
        { { "--folder=", "a.vjb" }, "[a.vjb] folder=" },
        // The last value counts; a value may look like an option.
        { { "--folder", "x", "--folder", "--replace" }, " folder=--replace" },
        // After "--" everything is a name; "-" is a name.
        { { "--", "--replace", "-" }, "[--replace][-]" },
        { { "-", "--replace" }, "[-] replace" },
        { { "--folder" }, "usage: option --folder needs a value" },
        { { "a.vjb", "--Replace" }, "usage: unknown option --Replace" },
        { { "--replace=yes" }, "usage: unknown option --replace=yes" },
        { { "-r" }, "usage: unknown option -r" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(c.args), c.parsed) << testing::PrintToString(c.args);
}

TEST(TCommandArgs, CountsOfNames)
{
    const TCommandArgs two({ "a", "b" }, {});
    // Both bounds are inclusive: two names satisfy 2 to 2, are too few for 3 to 3 and too many for
    // 0 to 1.
    EXPECT_EQ(two.Names(2, 2).size(), 2u);
    EXPECT_THROW(two.Names(3, 3), EUsageError);
    EXPECT_THROW(two.Names(0, 1), EUsageError);
}

} // namespace
