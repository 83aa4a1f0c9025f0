// The file layer as it runs on Windows: UTF-16 names, ANSI job texts, one
// file for Run.bat and run.bat, replacing whole, links refused, and the
// batch's lines in the command interpreter's code page or escaped.
#include "TestSupport.h"

#include "platform/BatchEscapes.h"
#include "platform/BatchText.h"
#include "platform/FileAccess.h"
#include "platform/FileErrorMessage.h"
#include "platform/TSafeFile.h"
#include "platform/TWriteFailure.h"
#include "platform/windows/TReparseTags.h"
#include "platform/windows/TReplaceFailure.h"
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

// The stage a write of one of the program's own files fails at, or "none".
std::string OwnFileStage(const std::string& fileName, const std::string& bytes)
{
    try {
        WriteFileAtomically(fileName, bytes, { TLinkRule::Refuse, false });
    } catch (const EFileError& e) {
        return e.GetStage() == TFileStage::Create ? "Create" : "Write";
    }
    return "none";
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

// OneDrive's files carry reparse points that are no links (Windows puts
// Documents there): a job, Run.bat and the pages there are read and
// replaced as any other files. Only name surrogates (symbolic links,
// junctions) are links, which the program's own names refuse.
TEST(WindowsFileLayer, OnlyNameSurrogatesAmongReparsePointsAreLinks)
{
    struct Case {
        const char* name;
        unsigned long tag;
        bool link;
    };
    const Case cases[] = {
        { "a OneDrive file kept in the cloud", IO_REPARSE_TAG_CLOUD_6, false },
        { "a cloud file of another provider", IO_REPARSE_TAG_CLOUD, false },
        { "a OneDrive folder's file", IO_REPARSE_TAG_ONEDRIVE, false },
        { "a deduplicated file", IO_REPARSE_TAG_DEDUP, false },
        { "a symbolic link", IO_REPARSE_TAG_SYMLINK, true },
        { "a junction", IO_REPARSE_TAG_MOUNT_POINT, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string job = dir.File("shop.vjb");
        const std::string page = dir.File("Mug.htm");
        WriteFileAtomically(job, "job");
        WriteFileAtomically(page, "page");
        TReparseTags tags;
        tags.Set(job, c.tag);
        tags.Set(page, c.tag);
        if (c.link) {
            EXPECT_EQ(OwnFileStage(page, "new page"), "Create");
            EXPECT_THROW(ReadFileContent(page, { TLinkRule::Refuse }), EFileError);
            EXPECT_FALSE(StampOfFile(page, TLinkRule::Refuse));
            continue;
        }
        EXPECT_EQ(ReadWholeFile(job), "job");
        EXPECT_EQ(ReadWholeFile(page, { TLinkRule::Refuse }), "page");
        EXPECT_TRUE(StampOfFile(page, TLinkRule::Refuse));
        EXPECT_EQ(StageOf(job, "saved job"), "none");
        EXPECT_EQ(ReadWholeFile(job), "saved job");
        EXPECT_EQ(OwnFileStage(page, "new page"), "none");
        EXPECT_EQ(ReadWholeFile(page), "new page");
    }
}

// ReplaceFileW may fail half way, the old file moved aside and the new one
// not moved in. The old file then goes back to its name; when something
// took the name meanwhile, the error says where the old file's bytes are.
TEST(WindowsFileLayer, AReplacementThatFailsHalfWayLosesNoOldFile)
{
    for (const bool nameTaken : { false, true }) {
        SCOPED_TRACE(nameTaken ? "the name taken meanwhile" : "the old file put back");
        TempDir dir;
        const std::string job = dir.File("job.vjb");
        WriteFileAtomically(job, "old job");
        std::string message;
        std::string keptAs;
        {
            TReplaceFailure failure(nameTaken);
            try {
                WriteFileAtomically(job, "new job");
                ADD_FAILURE() << "the replacement did not fail";
            } catch (const EFileError& e) {
                EXPECT_EQ(e.GetStage(), TFileStage::Create);
                keptAs = e.KeptAs();
                message = FileErrorMessage(e).Message();
            }
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            names.push_back(entry.path().filename().string());
        if (!nameTaken) {
            EXPECT_EQ(ReadWholeFile(job), "old job");
            EXPECT_EQ(keptAs, "");
            EXPECT_EQ(message, "Unable to create file \"" + job + "\"");
            EXPECT_EQ(names, std::vector<std::string> { "job.vjb" });
        } else {
            ASSERT_NE(keptAs, "");
            EXPECT_EQ(ReadWholeFile(keptAs), "old job");
            EXPECT_EQ(message, "Unable to create file \"" + job + "\": its old content is kept in \"" + keptAs + "\"");
            EXPECT_EQ(names.size(), 2u) << "the folder and the old file, no temporary file";
        }
    }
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

// cmd.exe reads Run.bat in the console's code page. A line comes back from
// its bytes as written where the code page carries all of it; elsewhere the
// characters it lacks come back escaped, and the tool turns them back. No
// character ever comes back as another one.
TEST(WindowsFileLayer, BatchLinesComeBackWholeFromTheCommandInterpretersCodePage)
{
    struct Case {
        const char* name;
        unsigned codePage;
        std::string text; // in the job
        std::string meant; // UTF-8
        bool escaped;
    };
    const std::string cafe = "Caf\xC3\xA9 cr\xC3\xA8me"; // "Café crème"
    const std::string tea = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\x8C\xB6"; // "日本茶"
    const std::string cup = "\xCE\x9A\xCE\xBF\xCF\x8D\xCF\x80\xCE\xB1"; // "Κούπα"
    const std::string mug = "\xD0\xA7\xD0\xB0\xD1\x88\xD0\xBA\xD0\xB0"; // "Чашка"
    const std::vector<Case> cases = {
        { "plain ASCII, braces and all", 437, "Mug {blue}", "Mug {blue}", false },
        { "accents in 437", 437, cafe, cafe, false },
        // 932's best fit would write "Cafe creme".
        { "accents in Japan's 932", 932, cafe, cafe, true },
        { "Japanese in 437", 437, tea, tea, true },
        { "Japanese in 932", 932, tea, tea, false },
        { "Greek in 737", 737, cup, cup, false },
        { "Greek and a brace in 850", 850, cup + " {M}", cup + " {M}", true },
        { "Cyrillic in 866", 866, mug, mug, false },
        { "Cyrillic in 437", 437, mug, mug, true },
        { "beyond the BMP in 932", 932, "Tea \xF0\x9F\x8D\xB5", "Tea \xF0\x9F\x8D\xB5", true }, // "🍵"
        // The best fit is '"', which would end the argument.
        { "a full-width quote in 437", 437, "\xEF\xBC\x82 mug", "\xEF\xBC\x82 mug", true },
        { "a job file's ANSI text", 437, "Cr\xE8me", "Cr\xC3\xA8me", false },
    };
    for (const auto& c : cases) {
        const std::string line = "Dodediz.exe my-prvkey.pem \"item_name=" + c.text + "\" \"" + c.text + ".htm\"";
        const std::string bytes = BatchLineBytes(line, c.codePage);
        std::wstring wide(bytes.size(), L'\0');
        wide.resize(static_cast<std::size_t>(MultiByteToWideChar(
            c.codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), static_cast<int>(wide.size()))));
        std::string read = Utf8FromWide(wide);
        const std::string escapedStart = "Dodediz.exe " + std::string(EscapesOption) + " ";
        EXPECT_EQ(read.starts_with(escapedStart), c.escaped) << c.name << ": " << read;
        if (read.starts_with(escapedStart)) {
            const TUnescaped rest = UnescapeArgument(read.substr(escapedStart.size()));
            EXPECT_EQ(rest.Bad, "") << c.name;
            read = "Dodediz.exe " + rest.Text;
        }
        EXPECT_EQ(read, "Dodediz.exe my-prvkey.pem \"item_name=" + c.meant + "\" \"" + c.meant + ".htm\"") << c.name;
    }
}
