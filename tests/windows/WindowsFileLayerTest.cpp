// The file layer as it runs on Windows: UTF-16 names, ANSI job texts, one
// file for Run.bat and run.bat, replacing whole, links refused, and the
// batch's lines in the command interpreter's code page.
#include "TestSupport.h"

#include "platform/BatchText.h"
#include "platform/FileAccess.h"
#include "platform/TSafeFile.h"
#include "platform/TWriteFailure.h"
#include "platform/windows/WindowsText.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <windows.h>

using namespace dodediz;
using dodediz::test::StageOf;
using dodediz::test::TempDir;

namespace {

bool ExistsWide(const std::wstring& name)
{
    return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// Names outside the ANSI code page reach the disk as typed; a job file's
// name saved by a Windows program (ANSI bytes) names the same file as its
// UTF-8 form, which the encryption tool gets from its command line.
TEST(WindowsFileLayer, NamesAreUtf16OnDiskWhetherTheJobHoldsUtf8OrAnsi)
{
    TempDir dir;
    const std::string folder = dir.Path().string();
    const std::string utf8 = folder + "\\Caf\xC3\xA9 \xE2\x98\x95.htm"; // "Café ☕.htm"
    WriteFileAtomically(utf8, "page");
    EXPECT_TRUE(ExistsWide(WideFromUtf8(folder) + L"\\Caf\u00E9 \u2615.htm"));
    EXPECT_EQ(ReadWholeFile(utf8), "page");

    const std::string ansi = folder + "\\Cr\xE8me.htm"; // windows-1252 "Crème.htm"
    WriteFileAtomically(ansi, "ansi page");
    EXPECT_EQ(ReadWholeFile(folder + "\\Cr\xC3\xA8me.htm"), "ansi page");
}

// The design writes "Run.bat" and hands "run.bat" to the shell: one file.
TEST(WindowsFileLayer, RunBatAndRunBatInAnyCaseAreOneFile)
{
    TempDir dir;
    const std::string folder = dir.Path().string();
    WriteFileAtomically(folder + "\\Run.bat", "line\r\n\r\n");
    const auto written = StampOfFile(folder + "\\Run.bat");
    const auto asked = StampOfFile(folder + "\\run.bat");
    ASSERT_TRUE(written && asked);
    EXPECT_EQ(written->Inode, asked->Inode);
    EXPECT_EQ(ReadWholeFile(folder + "\\run.bat"), "line\r\n\r\n");
}

// A failed write (a full disk) or a refused replacement keeps the old
// file byte for byte and leaves no temporary file.
TEST(WindowsFileLayer, AFailedWriteOrAReadOnlyFileKeepsTheOldFile)
{
    TempDir dir;
    const std::string job = dir.File("job.vjb");
    WriteFileAtomically(job, "old job");
    {
        TWriteFailure full(4);
        EXPECT_EQ(StageOf(job, "a new job that does not fit"), "Write");
    }
    EXPECT_EQ(ReadWholeFile(job), "old job");

    ASSERT_TRUE(SetFileAttributesW(WideFromUtf8(job).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(StageOf(job, "new"), "Create");
    EXPECT_EQ(ReadWholeFile(job), "old job");
    SetFileAttributesW(WideFromUtf8(job).c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_EQ(StageOf(job, "replaced"), "none");
    EXPECT_EQ(ReadWholeFile(job), "replaced");
    // The tool names its page relative to the working folder.
    {
        const dodediz::test::CurrentDir inside(dir.Path());
        EXPECT_EQ(StageOf("job.vjb", "replaced by its short name"), "none");
    }
    EXPECT_EQ(ReadWholeFile(job), "replaced by its short name");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "job.vjb" });
}

// A name the program forms itself (a page) is never read or written
// through a link: reading one fails, and writing one either fails or
// replaces the link itself (Wine shows its links so), never what it
// points to.
TEST(WindowsFileLayer, OwnNamesAreNeverReadOrWrittenThroughALink)
{
    TempDir dir;
    const std::string target = dir.File("target.vjb");
    WriteFileAtomically(target, "target");
    const std::string link = dir.File("link.htm");
    if (!CreateSymbolicLinkW(WideFromUtf8(link).c_str(), WideFromUtf8(target).c_str(), 0))
        GTEST_SKIP() << "this system makes no symbolic links here";

    EXPECT_THROW(ReadFileContent(link, { TLinkRule::Refuse }), EFileError);
    try {
        WriteFileAtomically(link, "page", { TLinkRule::Refuse, false });
        EXPECT_EQ(ReadWholeFile(link, { TLinkRule::Refuse }), "page");
    } catch (const EFileError& e) {
        EXPECT_EQ(e.GetStage(), TFileStage::Create);
    }
    EXPECT_EQ(ReadWholeFile(target), "target");
}

// cmd.exe reads Run.bat in the console's code page: a line's text comes
// back whole from the bytes written, and a character the code page lacks
// becomes "?", which no file name can hold.
TEST(WindowsFileLayer, BatchLinesAreInTheCommandInterpretersCodePage)
{
    const UINT codePage = GetConsoleCP() != 0 ? GetConsoleCP() : GetOEMCP();
    const std::string line = "Dodediz.exe \"item_name=Caf\xC3\xA9\" \"Caf\xC3\xA9.htm\"";
    const std::string bytes = BatchLineBytes(line);
    std::wstring read(bytes.size(), L'\0');
    read.resize(static_cast<std::size_t>(MultiByteToWideChar(
        codePage, 0, bytes.data(), static_cast<int>(bytes.size()), read.data(), static_cast<int>(read.size()))));
    EXPECT_EQ(read, L"Dodediz.exe \"item_name=Caf\u00E9\" \"Caf\u00E9.htm\"");

    EXPECT_EQ(BatchLineBytes("mug \xE2\x98\x95.htm"), "mug ?.htm");
    EXPECT_EQ(BatchLineBytes("plain ascii"), "plain ascii");
}
