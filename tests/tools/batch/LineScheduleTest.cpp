// Which lines of our tool may run side by side: the files they name
// compared by what they are, the byte budget of the lines under way, and a
// tool that throws.
#include "TBatchRunner.h"
#include "TLineFiles.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include <unistd.h>

using namespace dodediz::batch;
using dodediz::test::TempDir;
using dodediz::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// The name fills all three input places of a six-word tool line. The page gets a name of its own,
// so two such lines with different names write different files.
TLineFiles Reading(const std::string& name)
{
    return TLineFiles::OfToolLine({ "dodediz", name, name, name, "v", "page of " + name });
}

// The last word is the file written. All lines built here share the input "cert", so the table's
// pairs of two writers also show that a shared input alone is no conflict.
TLineFiles Writing(const std::string& name)
{
    return TLineFiles::OfToolLine({ "dodediz", "cert", "cert", "cert", "v", name });
}

} // namespace

TEST(LineOrder, FilesAreComparedByWhatTheyAre)
{
    TempDir work;
    // The relative names below, in the links as well as in the tables, count from this folder.
    dodediz::test::CurrentDir here(work.Path());
    WriteBytes("key.pem", "key");
    fs::create_symlink("key.pem", "kl.pem");
    fs::create_symlink("kl.pem", "chain.pem");
    fs::create_hard_link("key.pem", "hard.pem");
    fs::create_directory("sub");
    WriteBytes("sub/inner.pem", "inner");
    fs::create_symlink("sub", "dl");
    fs::create_symlink(work.Path() / "key.pem", "absolute.pem");

    struct TCase {
        TLineFiles First, Second;
        bool Conflict;
        const char* What;
    };
    // The initialisers already call OfToolLine, so the files and links above have to exist before
    // this table.
    const TCase cases[] = {
        { Writing("key.pem"), Reading("kl.pem"), true, "a key read through a link" },
        { Writing("key.pem"), Reading("chain.pem"), true, "through a chain of links" },
        { Writing("key.pem"), Reading("absolute.pem"), true, "through a link to an absolute name" },
        { Writing("kl.pem"), Reading("chain.pem"), true, "a page at a link of the chain" },
        { Writing("key.pem"), Reading("hard.pem"), true, "another name of the same file" },
        { Writing("key.pem"), Reading((work.Path() / "key.pem").string()), true, "an absolute name" },
        { Writing("sub/inner.pem"), Reading("dl/inner.pem"), true, "through a linked folder" },
        { Writing("Mug\\"), Writing("./Mug\\"), true, "a page ending in a backslash, and ./" },
        { Writing("Mug\\"), Writing("sub/../Mug\\"), true, "through .." },
        { Writing("Mug\\"), Writing("MUG\\"), true, "letter case is ignored" },
        { Writing("new.htm"), Reading("new.htm/key.pem"), true, "a page that would be a folder of a name" },
        { Writing("dl"), Reading("dl/inner.pem"), true, "a page at a linked folder's name" },
        { Reading("kl.pem"), Reading("key.pem"), false, "two lines that only read" },
        { Writing("Mug\\"), Writing("Mug"), false, "the backslash is part of the name" },
        { Writing("a.htm"), Writing("b.htm"), false, "two pages" },
        { Writing("sub/key.pem"), Reading("key.pem"), false, "the same name in another folder" },
    };
    for (const auto& c : cases) {
        // Asked from both sides, because the written file is on the left in one call and on the
        // right in the other.
        EXPECT_EQ(c.First.ConflictsWith(c.Second), c.Conflict) << c.What;
        EXPECT_EQ(c.Second.ConflictsWith(c.First), c.Conflict) << c.What << ", the other way";
    }
    // Three words are too few for a tool line, so "too" does not count as a file it reads, even
    // against a line that writes "too".
    EXPECT_FALSE(TLineFiles::OfToolLine({ "dodediz", "too", "few" }).ConflictsWith(Writing("too")));

    struct TLookupCase {
        const char* Page;
        const char* Command;
        bool May;
    };
    // Folders and letter case do not count, and the match goes one way: the page "dodediz" may
    // serve the command "Dodediz.exe", but the page "Dodediz.exe" does not serve the command
    // "dodediz".
    const TLookupCase lookups[] = {
        { "Dodediz.exe", "Dodediz.exe", true },
        { "Dodediz.exe", "dodediz.EXE", true },
        { "dodediz", "Dodediz.exe", true },
        { "dodediz", "DODEDIZ.COM", true },
        { "sub/Dodediz.exe", "other\\Dodediz.exe", true },
        { "Dodediz.exe", "dodediz", false },
        { "Dodediz.com", "Dodediz.exe", false },
        { "Item.htm", "Dodediz.exe", false },
    };
    for (const auto& c : lookups)
        EXPECT_EQ(Writing(c.Page).MayWriteProgram(c.Command), c.May) << c.Page << " for " << c.Command;
}

TEST(LineOrder, ArgumentsUnderWayStayWithinTheByteBudget)
{
    TempDir work;
    dodediz::test::CurrentDir here(work.Path());
    // If this script were started, the last line would give 99. The 0 expected from RunFile shows
    // that options.Tool ran in its place.
    WriteBytes("Tool.exe", "#!/bin/sh\nexit 99\n");
    fs::permissions("Tool.exe", fs::perms::owner_all);
    const std::size_t budget = 8000;
    // Lines of about 100, 3000 and 12000 bytes: the last alone is over budget.
    const std::size_t sizes[] = { 100, 3000, 100, 12000, 100, 3000, 3000, 100, 100, 12000, 3000, 100 };
    std::string batch;
    for (int round = 0; round < 5; ++round) {
        // Round and index make every page name different, so no two lines are kept apart because
        // they write the same page.
        for (std::size_t i = 0; i < std::size(sizes); ++i)
            batch += "Tool.exe c k p " + std::string(sizes[i], 'v') + " page" + std::to_string(round) + "-"
                + std::to_string(i) + ".htm\r\n";
    }
    // An argument counts one byte more than its text. The first line gives 9 + 2 + 2 + 2 + 101 +
    // 12 = 128.
    auto bytesOf = [](const std::vector<std::string>& args) {
        std::size_t bytes = 0;
        for (const auto& arg : args)
            bytes += arg.size() + 1;
        return bytes;
    };
    std::atomic<std::size_t> underWay = 0, most = 0;
    std::atomic<int> busy = 0, mostBusy = 0;
    std::atomic<bool> bigNotAlone = false;
    TBatchOptions options;
    options.Jobs = 8;
    options.ByteBudget = budget;
    options.ToolFile = (work.Path() / "Tool.exe").string();
    // Called from several threads at once, hence the atomics. They are captured by reference and
    // declared before the runner, so they outlive it.
    options.Tool = [&](const std::vector<std::string>& args, std::string&) {
        const std::size_t bytes = bytesOf(args);
        // The sum comes from the addition itself. A separate read afterwards could miss a peak
        // that another thread has already lowered.
        const std::size_t now = underWay += bytes;
        const int lines = ++busy;
        // A failed exchange reloads `seen`, so the loop ends once this value is stored or another
        // thread has stored one at least as high.
        for (std::size_t seen = most; now > seen && !most.compare_exchange_weak(seen, now);) { }
        for (int seen = mostBusy; lines > seen && !mostBusy.compare_exchange_weak(seen, lines);) { }
        // Keeps the line under way long enough for others to overlap it; otherwise mostBusy could
        // stay at 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        // Looked at after the pause, so a line that joined meanwhile is noticed too. `busy`
        // includes this line, hence more than 1.
        if (bytes > budget && busy.load() > 1)
            bigNotAlone = true;
        // Both counts go down before the return, so a line started because this one ended does not
        // find it still counted.
        underWay -= bytes;
        --busy;
        return 0;
    };
    std::ostringstream errors;
    TBatchRunner runner(TProgramLookup(work.Path().string(), "", "/usr/bin:/bin"), errors, std::move(options));
    WriteBytes("Run.bat", batch);
    EXPECT_EQ(runner.RunFile("Run.bat"), 0);
    EXPECT_EQ(errors.str(), "");
    EXPECT_FALSE(bigNotAlone.load()) << "a line over the budget ran beside another";
    // The largest sum is the single large line.
    EXPECT_LE(most.load(), 12000 + 100u);
    // Without this, a runner that took one line at a time would pass every check above.
    EXPECT_GT(mostBusy.load(), 1) << "small lines still run side by side";
}

TEST(LineOrder, AToolThatThrowsGivesAnErrorLineAndTheBatchGoesOn)
{
    TempDir work;
    dodediz::test::CurrentDir here(work.Path());
    WriteBytes("Tool.exe", "#!/bin/sh\nexit 99\n");
    fs::permissions("Tool.exe", fs::perms::owner_all);
    TBatchOptions options;
    options.Jobs = 3;
    options.ToolFile = (work.Path() / "Tool.exe").string();
    options.Tool = [](const std::vector<std::string>& args, std::string& messages) -> int {
        const std::string& how = args.at(1);
        if (how == "error")
            throw std::runtime_error("broken");
        if (how == "memory")
            throw std::bad_alloc();
        // An int has no what() to report, so the fixed text at the end of the expected output
        // stands in for it.
        if (how == "other")
            throw 7;
        messages = "made " + args.at(2) + "\n";
        return 0;
    };
    std::ostringstream errors;
    TBatchRunner runner(TProgramLookup(work.Path().string(), "", "/usr/bin:/bin"), errors, std::move(options));
    WriteBytes("Run.bat", "Tool.exe ok 1\nTool.exe error\nTool.exe memory\nTool.exe ok 2\nTool.exe other\n");
    // The last line is the one that throws the int, and its failure gives 1.
    EXPECT_EQ(runner.RunFile("Run.bat"), 1);
    // The messages come in the order of the batch although three jobs are allowed. The tool's own
    // message appears unchanged, while a caught exception gets the prefix "dodediz: " and a line
    // end.
    EXPECT_EQ(errors.str(),
        "made 1\ndodediz: broken\ndodediz: std::bad_alloc\nmade 2\ndodediz: the page could not be made\n");
}
