// Lines of our tool made inside the interpreter give what the same lines
// give run one after the other as programs, also where names reach one file
// by different ways, where a page replaces a line's program, and where the
// system runs short of threads or memory.

#include "BatchComparison.h"
#include "EncryptTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

using namespace dodediz::test;
namespace fs = std::filesystem;

namespace {

std::string Variables(const std::string& itemName, const std::string& business = "seller@example.com")
{
    return "cmd=_xclick,business=" + business + ",item_name=" + itemName + ",amount=2.5,cert_id=ABCDEFGH12345";
}

std::string ToolLine(const std::string& program, const std::string& key, const std::string& itemName,
    const std::string& page, const std::string& cert = "my-pubcert.pem")
{
    return program + " " + cert + " " + key + " paypal_cert_pem.txt \"" + Variables(itemName) + "\" \"" + page
        + "\"\r\n\r\n";
}

struct TOrderCase {
    const char* Name;
    std::string Batch;
    std::function<void(const fs::path&)> Prepare;
    std::vector<int> Jobs;
};

std::vector<TOrderCase> OrderCases()
{
    std::vector<TOrderCase> cases;
    {
        // Lines read the key through a link while one line writes a page
        // over the key itself.
        std::string batch;
        for (int i = 0; i < 30; ++i)
            batch += ToolLine("Dodediz.exe", "kl.pem", "Before " + std::to_string(i), "B" + std::to_string(i) + ".htm");
        batch += ToolLine("Dodediz.exe", "good-key.pem", "Over the key", "my-prvkey.pem");
        for (int i = 0; i < 30; ++i)
            batch += ToolLine("Dodediz.exe", "kl.pem", "After " + std::to_string(i), "A" + std::to_string(i) + ".htm");
        cases.push_back({ "a key read through a link", batch,
            [](const fs::path& dir) {
                PrepareSellerFolder(dir);
                WriteKeyFile((dir / "good-key.pem").string(), SellerIdentity().KeyPem);
                fs::create_symlink("my-prvkey.pem", dir / "kl.pem");
            },
            { 32, 32, 32 } });
    }
    {
        // One page by several names: a backslash is part of the name here,
        // "./" and "sub/.." lead to the same folder, letter case does not.
        std::string batch;
        const char* const pages[] = { "Mug\\", "./Mug\\", "sub/../Mug\\", "mug\\", "Mug\\\\" };
        for (int i = 0; i < 40; ++i)
            batch += ToolLine("Dodediz.exe", "my-prvkey.pem", "V" + std::to_string(i), pages[i % 5]);
        cases.push_back({ "a page named in several ways", batch,
            [](const fs::path& dir) {
                PrepareSellerFolder(dir);
                fs::create_directory(dir / "sub");
            },
            { 8, 32, 32 } });
    }
    // The user's own Dodediz.exe in the working folder is removed (by a
    // failing line) or replaced (by a page) before a line that names it.
    for (const char* key : { "missing-key.pem", "my-prvkey.pem" }) {
        std::string batch = ToolLine("dodediz", key, "First", "Dodediz.exe");
        batch += ToolLine("Dodediz.exe", "my-prvkey.pem", "Second", "Second.htm");
        cases.push_back({ "a page at the name of the next line's program", batch,
            [](const fs::path& dir) {
                PrepareSellerFolder(dir);
                WriteBytes((dir / "Dodediz.exe").string(), "#!/bin/sh\necho theirs > \"$5\"\n");
                fs::permissions(dir / "Dodediz.exe", fs::perms::owner_all);
            },
            { 1, 1, 8 } });
    }
    return cases;
}

} // namespace

TEST(InProcessBatch, FilesAndProgramsAreOrderedByWhatTheyAre)
{
    for (const auto& c : OrderCases()) {
        SCOPED_TRACE(c.Name);
        const TBatchOutcome expected = RunBatchIn({ 0 }, c.Batch, c.Prepare);
        for (int jobs : c.Jobs) {
            const TBatchMode mode { jobs };
            SCOPED_TRACE(mode.Name());
            const TBatchOutcome actual = RunBatchIn(mode, c.Batch, c.Prepare);
            EXPECT_EQ(Differences(expected, actual), "");
        }
    }
}

// A system short of threads or of memory costs the lines it hits, never the
// batch: the other lines run, and each one hit says so on its own line.
TEST(InProcessBatch, NeitherMissingThreadsNorMemoryEndTheBatch)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory does not fit the limits";
#else
    const std::string good = Variables("Good");
    // NOLINTNEXTLINE(bugprone-string-constructor): a line of 60 MB is the point
    const std::string big = Variables(std::string(60'000'000, 'x'));
    auto line = [](const std::string& variables, const std::string& page) {
        return "Dodediz.exe my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt \"" + variables + "\" " + page + "\r\n";
    };
    Deadline deadline(120);
    {
        SCOPED_TRACE("no thread can be started (the user's process limit)");
        TempDir work;
        PrepareSellerFolder(work.Path());
        std::string batch;
        for (int i = 0; i < 20; ++i)
            batch += line(good, "P" + std::to_string(i) + ".htm");
        WriteBytes(work.File("Run.bat"), batch);
        // The unprivileged user owns the folder; root is not held to the limit.
        for (const auto& entry : fs::recursive_directory_iterator(work.Path()))
            ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(lchown(work.Path().c_str(), 65534, 65534), 0);
        // A copy of the interpreter and the tool where that user reaches them.
        TSharedCopies programs;
        for (const char* program : { "dodediz-bat", "dodediz" })
            programs.Add(BinDir() + "/" + program, true);
        TProgramRun run;
        run.Argv = { "prlimit", "--nproc=1", "--", programs.File("dodediz-bat"), "Run.bat" };
        run.WorkDir = work.Path().string();
        run.Env = { { "DODEDIZ_JOBS", "64" }, { "DODEDIZ_KEY_PASSPHRASE", std::nullopt } };
        run.Unprivileged = true;
        const auto result = RunProgram(run);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Err, "");
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(fs::exists(work.Path() / ("P" + std::to_string(i) + ".htm"))) << i;
    }
    {
        SCOPED_TRACE("a line of 60 MB in 250 MB of address space");
        TempDir work;
        PrepareSellerFolder(work.Path());
        WriteBytes(work.File("Run.bat"), line(good, "One.htm") + line(big, "Big.htm") + line(good, "Three.htm"));
        const auto result = RunProgram({ "prlimit", "--as=250000000", "--", BinDir() + "/dodediz-bat", "Run.bat" },
            work.Path().string(), { { "DODEDIZ_JOBS", "2" }, { "DODEDIZ_KEY_PASSPHRASE", std::nullopt } });
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_NE(result.Err.find("out of memory"), std::string::npos) << result.Err;
        EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 1) << result.Err;
        EXPECT_TRUE(fs::exists(work.Path() / "One.htm"));
        EXPECT_FALSE(fs::exists(work.Path() / "Big.htm"));
        EXPECT_TRUE(fs::exists(work.Path() / "Three.htm"));
    }
#endif
}
