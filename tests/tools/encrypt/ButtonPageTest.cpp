/*
 * Checks that a button page comes out as one complete HTML document and that it reaches the disk
 * whole or not at all. The page tests build the text in memory and cut pieces out of it for exact
 * comparison. The file tests write into a fresh temporary folder, then look at the folder's full
 * listing as well as any bytes, so a stray temporary file fails them too.
 */
#include "ButtonPage.h"
#include "ButtonVariables.h"
#include "PageFile.h"

#include "TestSupport.h"
#include "base/EDodedizError.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace dodediz;
using namespace dodediz::encrypt;
using dodediz::test::ReadBytes;
using dodediz::test::TempDir;
using dodediz::test::WriteBytes;

namespace {

// The '+', '/' and '=' and the line feeds let the page test show that the PEM text reaches the
// form unchanged.
const char* const SomePem = "-----BEGIN PKCS7-----\nMIIBxz+/AbC=\n-----END PKCS7-----\n";

// Returns the text after the first `open` up to the next `close`. A missing `open` gives a marker
// text that shows up in the failed comparison; a missing `close` gives the rest of the text,
// because substr cuts the oversized length.
std::string Between(const std::string& text, const std::string& open, const std::string& close)
{
    auto start = text.find(open);
    if (start == std::string::npos)
        return "<missing " + open + ">";
    start += open.size();
    return text.substr(start, text.find(close, start) - start);
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so the names are sorted before they are compared as a
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(BuildButtonPage, PostsTheEncryptedButtonToPayPal)
{
    std::string page = BuildButtonPage({ "Mug", SomePem, false, {} });
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(Between(page, "<form ", ">"), "method=\"post\" action=\"https://www.paypal.com/cgi-bin/webscr\"");
    EXPECT_NE(page.find("<input type=\"hidden\" name=\"cmd\" value=\"_s-xclick\">"), std::string::npos);
    EXPECT_EQ(Between(page, "name=\"encrypted\" value=\"", "\""), SomePem);
    EXPECT_NE(page.find("<input type=\"image\""), std::string::npos);
    EXPECT_NE(page.find("alt=\"Buy Now\""), std::string::npos);
    EXPECT_EQ(Between(page, "<title>", "</title>"), "Mug");
    // One form, closed, and the document closed.
    EXPECT_EQ(page.find("<form", page.find("<form") + 1), std::string::npos);
    // The closing tags and their line feeds are 7 + 1 + 7 + 1 = 16 characters.
    EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");

    std::string sandbox = BuildButtonPage({ "Mug", SomePem, true, {} });
    EXPECT_EQ(
        Between(sandbox, "<form ", ">"), "method=\"post\" action=\"https://www.sandbox.paypal.com/cgi-bin/webscr\"");
    EXPECT_EQ(Between(BuildButtonPage({ "", SomePem, false, {} }), "<title>", "</title>"), "Buy Now");
}

TEST(BuildButtonPage, ShowsTheItemNameEscapedAsUtf8WithoutApostrophes)
{
    struct Case {
        const char* itemName;
        const char* title;
    };
    // Byte 0xE9 followed by a blank is not UTF-8, so that name is read as windows-1252: 0xE9
    // becomes C3 A9, and 0x80, the euro sign, becomes E2 82 AC. 0x81 has no character there and
    // becomes U+FFFD, which is EF BF BD.
    const Case cases[] = {
        { "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;" },
        { "Tom & Jerry's \"best\"", "Tom &amp; Jerry&#39;s &quot;best&quot;" },
        { "Shirt, red", "Shirt, red" },
        { "Caf\xc3\xa9", "Caf\xc3\xa9" },
        // Bytes that are not UTF-8 are read as windows-1252.
        { "Caf\xe9 \x80 5", "Caf\xc3\xa9 \xe2\x82\xac 5" },
        { "a\x81z", "a\xef\xbf\xbdz" },
        // Control characters become blanks.
        { "tab\there\x01", "tab here " },
    };
    for (const auto& c : cases) {
        std::string page = BuildButtonPage({ c.itemName, SomePem, false, {} });
        EXPECT_EQ(Between(page, "<title>", "</title>"), c.title) << c.itemName;
        EXPECT_EQ(Between(page, "<h1>", "</h1>"), c.title) << c.itemName;
        // The window turns every apostrophe of the page into a blank; the
        // page must not depend on any.
        EXPECT_EQ(page.find('\''), std::string::npos) << c.itemName;
        EXPECT_TRUE(IsValidUtf8(page)) << c.itemName;
    }
}

TEST(WritePageFile, ReplacesTheFileWholeAndLeavesNothingElse)
{
    TempDir dir;
    std::string page = dir.File("Mug.htm");
    WritePageFile(page, "first");
    EXPECT_EQ(ReadBytes(page), "first");
    WritePageFile(page, std::string(100000, 'x'));
    EXPECT_EQ(ReadBytes(page), std::string(100000, 'x'));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> { "Mug.htm" });

#ifndef _WIN32
    // A plain create would give 0666 less the umask, not mkstemp's 0600.
    mode_t old = umask(022);
    WritePageFile(page, "again");
    // The umask belongs to the whole process, so it is put back before a failed assertion can
    // leave the test.
    umask(old);
    struct stat info { };
    ASSERT_EQ(stat(page.c_str(), &info), 0);
    // 0666 & ~022 = 0644; the mask 0777 drops the file type bits from st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
#endif
}

#ifndef _WIN32 // a file size limit: POSIX
TEST(WritePageFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    TempDir dir;
    std::string page = dir.File("Mug.htm");
    WriteBytes(page, "old page");

    // A file size limit makes the write fail part way, as a full disk would.
    const int status = dodediz::test::RunInChild([&] {
        // By default SIGXFSZ ends the process; once it is ignored, the write fails with EFBIG, the
        // "File too large" expected below.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both far below the 100000 bytes written. An unprivileged process
        // cannot raise its hard limit again, so the change has to stay in the child.
        rlimit limit { 4096, 4096 };
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WritePageFile(page, std::string(100000, 'x'));
            return 2;
        } catch (const EDodedizError& error) {
            // The child reports by number: 0 for the expected message, 3 for another one, and 2
            // above when no error came at all.
            return error.Message() == "Unable to write file \"" + page + "\": File too large" ? 0 : 3;
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(page), "old page");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> { "Mug.htm" });
}
#endif

TEST(WritePageFile, NamesTheFileWhenItCannotBeCreated)
{
    TempDir dir;
    // A file cannot take the place of a folder of the same name, so the write must fail and name
    // the path.
    std::filesystem::create_directory(dir.Path() / "taken.htm");
    try {
        WritePageFile(dir.File("taken.htm"), "x");
        ADD_FAILURE() << "no error";
    } catch (const EDodedizError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to create file \"" + dir.File("taken.htm") + "\": Is a directory");
    }
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> { "taken.htm" });

    try {
        WritePageFile(dir.File("missing/page.htm"), "x");
        ADD_FAILURE() << "no error";
    } catch (const EDodedizError& error) {
        EXPECT_EQ(std::string(error.what()),
            "Unable to create file \"" + dir.File("missing/page.htm") + "\": No such file or directory");
    }
}
