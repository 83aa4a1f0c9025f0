// The window's own options, read before Qt, and the menu entry's choice of
// working folder.
#include "app/TStartOptions.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace dodediz::test {
namespace {

TEST(StartOptions, OwnOptionsAreFoundAmongQtOnes)
{
    struct Case {
        std::vector<const char*> args;
        bool version, help, home;
        const char* file = "";
        const char* error = "";
    };
    const Case cases[] = {
        { {}, false, false, false },
        { { "--version" }, true, false, false },
        { { "-platform", "offscreen", "--help" }, false, true, false },
        { { "--start-in-home" }, false, false, true },
        { { "--start-in-home", "-style", "fusion", "--version" }, true, false, true },
        // Only the exact spellings: anything else is a file or a wrong usage.
        { { "--versions", "-version", "--start-in-home=no", "start-in-home" }, false, false, false, "start-in-home",
            "unknown option '--versions'" },
        // A job file among Qt's options and their values, with one dash or
        // two.
        { { "shop.vjb" }, false, false, false, "shop.vjb" },
        { { "--start-in-home", "/srv/my shop/job.vjb" }, false, false, true, "/srv/my shop/job.vjb" },
        { { "-platform", "offscreen", "--style", "fusion", "-reverse", "job.vjb", "-stylesheet=a.qss" }, false, false,
            false, "job.vjb" },
        { { "--", "--start-in-home" }, false, false, false, "--start-in-home" },
        { { "-" }, false, false, false, "-" },
        // Wrong usage: the first thing wrong is named.
        { { "--bogus" }, false, false, false, "", "unknown option '--bogus'" },
        { { "job.vjb", "-reverse=1" }, false, false, false, "job.vjb", "unknown option '-reverse=1'" },
        { { "a.vjb", "b.vjb" }, false, false, false, "a.vjb", "more than one job file" },
        { { "" }, false, false, false, "", "an empty job file name" },
        { { "--bogus", "a.vjb", "b.vjb" }, false, false, false, "a.vjb", "unknown option '--bogus'" },
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv { "dodediz-gui" };
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto options = TStartOptions::Read(static_cast<int>(argv.size()), argv.data());
        std::string row;
        for (const char* arg : c.args)
            row += std::string("'") + arg + "' ";
        EXPECT_EQ(options.ShowVersion, c.version) << row;
        EXPECT_EQ(options.ShowHelp, c.help) << row;
        EXPECT_EQ(options.StartInHome, c.home) << row;
        EXPECT_EQ(options.JobFile, c.file) << row;
        EXPECT_EQ(options.UsageError, c.error) << row;
    }
}

// Sets HOME (nullopt: removes it) and the working directory for one case,
// and puts both back afterwards.
class HomeFolder : public testing::Test {
protected:
    // The old HOME and folder are kept before anything changes. HOME is copied into a string
    // because a later setenv may invalidate what getenv returned.
    void SetUp() override
    {
        if (const char* home = std::getenv("HOME"))
            FOldHome = home;
        FOldDir = std::filesystem::current_path();
        std::filesystem::current_path(FStart.Path());
    }
    // Runs before the fixture's members are destroyed, so the process has already left FStart when
    // that folder's object goes away.
    void TearDown() override
    {
        std::filesystem::current_path(FOldDir);
        SetHome(FOldHome);
    }
    // An empty optional removes the variable, while an empty string leaves it set with no text;
    // the fallback test needs both states.
    static void SetHome(const std::optional<std::string>& home)
    {
        if (home)
            setenv("HOME", home->c_str(), 1);
        else
            unsetenv("HOME");
    }
    // Replaces the text in errors with what this one call wrote, so messages from an earlier round
    // don't pile up.
    bool Enter(std::string& errors)
    {
        std::ostringstream out;
        const bool entered = TStartOptions::EnterHomeFolder(out);
        errors = out.str();
        return entered;
    }

    TempDir FStart; // the folder the session started the program in
    TempDir FHome;
    // Stays empty when HOME was not set at the start, which makes TearDown remove it again.
    std::optional<std::string> FOldHome;
    std::filesystem::path FOldDir;
};

TEST_F(HomeFolder, TheHomeVariableIsEntered)
{
    SetHome(FHome.Path().string());
    std::string errors;
    EXPECT_TRUE(Enter(errors));
    EXPECT_EQ(errors, "");
    // The system reports the working folder with symbolic links resolved, so the expected path is
    // resolved too before comparing.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(FHome.Path()));
}

TEST_F(HomeFolder, WithoutTheVariableTheUsersEntryIsEntered)
{
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    for (const auto& home : { std::optional<std::string>(), std::optional<std::string>("") }) {
        // Without going back to the start, the second round would pass merely by standing where
        // the first one ended.
        std::filesystem::current_path(FStart.Path());
        SetHome(home);
        std::string errors;
        EXPECT_TRUE(Enter(errors)) << errors;
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(user->pw_dir));
    }
}

TEST_F(HomeFolder, AHomeThatCannotBeEnteredLeavesTheFolderAndWarns)
{
    const std::string missing = FHome.File("gone");
    const std::string file = FHome.File("a-file");
    WriteBytes(file, "x");
    // Two different failures: nothing is written at the first path, and the second is a plain
    // file, not a folder.
    for (const auto& home : { missing, file }) {
        SetHome(home);
        std::string errors;
        EXPECT_FALSE(Enter(errors));
        // Looks for a part of the output only, so further text, such as a reason, may follow the
        // quoted path.
        EXPECT_NE(
            errors.find("dodediz-gui: warning: cannot work in the home folder \"" + home + "\""), std::string::npos)
            << errors;
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(FStart.Path()));
    }
}

TEST_F(HomeFolder, AJobFilesFolderIsEnteredAndTheFileNamedFromThere)
{
    std::filesystem::create_directory(FHome.Path() / "my shop");
    struct Case {
        std::string given;
        std::filesystem::path folder;
        std::string file;
    };
    const Case cases[] = {
        { FHome.File("my shop/job.vjb"), FHome.Path() / "my shop", "job.vjb" },
        { "job.vjb", FStart.Path(), "job.vjb" },
        { "/job.vjb", "/", "job.vjb" },
        // No file name after the folder: the load says what is wrong.
        { FHome.File("my shop") + "/", FStart.Path(), FHome.File("my shop") + "/" },
    };
    for (const auto& c : cases) {
        std::filesystem::current_path(FStart.Path());
        TStartOptions options;
        options.JobFile = c.given;
        std::ostringstream errors;
        EXPECT_TRUE(options.EnterJobFolder(errors)) << c.given;
        EXPECT_EQ(errors.str(), "") << c.given;
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(c.folder)) << c.given;
        EXPECT_EQ(options.JobFile, c.file) << c.given;
    }
}

TEST_F(HomeFolder, AJobFolderThatCannotBeEnteredLeavesEverythingAndWarns)
{
    const std::string file = FHome.File("a-file");
    WriteBytes(file, "x");
    for (const std::string& given : { FHome.File("gone/job.vjb"), file + "/job.vjb" }) {
        TStartOptions options;
        options.JobFile = given;
        std::ostringstream errors;
        EXPECT_FALSE(options.EnterJobFolder(errors)) << given;
        EXPECT_NE(errors.str().find("dodediz-gui: warning: cannot work in the job's folder \""), std::string::npos)
            << errors.str();
        EXPECT_EQ(options.JobFile, given);
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(FStart.Path()));
    }
}

} // namespace
} // namespace dodediz::test
