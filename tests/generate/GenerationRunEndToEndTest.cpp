// The generation run with the build's batch interpreter and a stand-in
// encryption tool.
#include "TestSupport.h"

#include "FakeRunWindow.h"

#include "generate/RunToEnd.h"
#include "generate/TGenerationRun.h"
#include "job/TProject.h"
#include "platform/posix/TInterpreterStarter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace dodediz;
using dodediz::test::BatchInterpreter;
using dodediz::test::CurrentDir;
using dodediz::test::ErrorOf;
using dodediz::test::FakeRunWindow;
using dodediz::test::ReadBytes;
using dodediz::test::TempDir;
using dodediz::test::WriteBytes;
namespace fs = std::filesystem;

// The whole run with our batch interpreter and a stand-in tool that records
// its arguments and writes a page with apostrophes.
TEST(GenerationRunEndToEnd, ToolReceivesEachValueAsTyped)
{

    TempDir dir;
    CurrentDir here(dir.Path());
    WriteBytes("Dodediz.exe",
        "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf -- '--\\n'; } >> args.txt\n"
        "for last; do :; done\nprintf \"<p>It's %s</p>\" \"$last\" > \"$last\"\n");
    chmod("Dodediz.exe", 0755);

    const std::string names[] = { "$(touch pwned)", "`touch pwned`", "a & touch pwned", "50% off; touch pwned",
        "say \"hi\" | x > y", "%PATH%", "../up", "\xc3\xa9t\xc3\xa9" };
    TProject job;
    job.SetPayPalUsername("$(touch pwned)@example.com");
    job.SetCertId("CERT");
    for (const auto& name : names)
        job.AddProduct(std::make_unique<TProduct>(name, name, 1.5));
    FakeRunWindow window(job);
    TInterpreterStarter starter(BatchInterpreter());
    TGenerationRun run(job, window, starter);
    ASSERT_EQ(ErrorOf([&] { RunToEnd(run); }), "<no error>");
    // Done, and PayPal's rules say what the job lacks.
    ASSERT_EQ(window.Messages.size(), 1u);
    EXPECT_TRUE(window.Messages[0].starts_with("All Done !\r\rPayPal may refuse these pages:\r")) << window.Messages[0];
    EXPECT_FALSE(fs::exists("pwned"));

    std::istringstream args(ReadBytes("args.txt"));
    for (const auto& name : names) {
        std::string placed = name;
        std::replace(placed.begin(), placed.end(), '"', ' ');
        std::string page = placed;
        std::replace(page.begin(), page.end(), '/', ' ');
        std::vector<std::string> got;
        for (std::string line; std::getline(args, line) && line != "--";)
            got.push_back(line);
        ASSERT_EQ(got.size(), 5u) << name;
        EXPECT_EQ(got[0], "my-pubcert.pem");
        EXPECT_EQ(got[3],
            "cmd=_xclick,business=$(touch pwned)@example.com,item_name=" + placed + ",item_number=" + placed
                + ",amount=1.5,currency_code=,lc=,cert_id=CERT,no_shipping=1,no_note=1,return= ,cancel_return=,"
                  "bn=PP-BuyNowBF");
        EXPECT_EQ(got[4], page + ".htm");
        EXPECT_EQ(ReadBytes(page + ".htm"), "<p>It s " + page + ".htm</p>") << "apostrophes became blanks";
    }
}

// A batch that prints megabytes: the window's memory stays flat, Run.log
// keeps every byte, and the box shows a bounded summary.
TEST(GenerationRunEndToEnd, AChattyBatchCostsTheWindowNoMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers keep freed memory aside: the peak says nothing here.
    GTEST_SKIP() << "memory is measured in the build without sanitizers";
#endif

    TempDir dir;
    CurrentDir here(dir.Path());
    constexpr long Megabytes = 64;
    // Lines of 1 KiB, every one different, then the page.
    WriteBytes("Dodediz.exe",
        "#!/bin/sh\nawk 'BEGIN { s = sprintf(\"%1017s\", \"\"); for (i = 0; i < " + std::to_string(Megabytes * 1024)
            + "; i++) printf \"%06d%s\\n\", i, s }'\nfor last; do :; done\nprintf page > \"$last\"\n");
    chmod("Dodediz.exe", 0755);
    TProject job;
    job.AddProduct(std::make_unique<TProduct>("A", "id-A", 9.5));
    FakeRunWindow window(job);
    TInterpreterStarter starter(BatchInterpreter());
    TGenerationRun run(job, window, starter);

    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    ASSERT_EQ(ErrorOf([&] { RunToEnd(run); }), "<no error>");
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "KiB more at the peak";
    EXPECT_EQ(fs::file_size("Run.log"), static_cast<std::uintmax_t>(Megabytes) << 20);
    ASSERT_EQ(window.Messages.size(), 1u);
    EXPECT_TRUE(window.Messages[0].starts_with("All Done !\r\r000000 ")) << window.Messages[0].substr(0, 40);
    EXPECT_LT(window.Messages[0].size(), 64u * 1024) << "a summary, not the output";
}
