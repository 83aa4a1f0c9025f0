/*
 * Exercises reading, stamping, writing and removing files by name, and the user messages built
 * from the errors these raise. Two helpers run a read or a write and fold the result, success or
 * EFileError, into one string, so a table row can state both the stage and the reason it expects.
 * Each file test builds its own folder of regular files, links and special files, and then checks
 * the outcome text as well as what is left on disk. The message test touches no file: it makes
 * errors by hand and looks only at the wording.
 */
#include "TestSupport.h"

#include "platform/FileAccess.h"
#include "platform/FileErrorMessage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace dodediz;
using dodediz::test::Deadline;
using dodediz::test::ReadBytes;
using dodediz::test::TempDir;
using dodediz::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// The error that reading raises, as "Stage: reason", or the bytes read.
std::string ReadOutcome(const std::string& fileName, TReadOptions options = {})
{
    try {
        return "read: " + ReadWholeFile(fileName, options);
    } catch (const EFileError& e) {
        // Only Open is told apart here; an error with any other stage comes out as "Read".
        const char* stage = e.GetStage() == TFileStage::Open ? "Open" : "Read";
        return std::string(stage) + ": " + e.Reason();
    }
}

// The counterpart of ReadOutcome for writing: "written", or the stage and reason of the
// EFileError. Other exceptions pass through and fail the test.
std::string WriteOutcome(const std::string& fileName, const std::string& bytes, TWriteOptions options)
{
    try {
        WriteFileAtomically(fileName, bytes, options);
        return "written";
    } catch (const EFileError& e) {
        const char* stage = e.GetStage() == TFileStage::Create ? "Create" : "Write";
        return std::string(stage) + ": " + e.Reason();
    }
}

// A listening UNIX socket at `path`, closed with the object.
class TSocketFile {
public:
    explicit TSocketFile(const std::string& path)
        : FFd(socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // Copying at most one byte less than the array holds leaves the last zero of the cleared
        // address in place, so the path stays terminated.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        // It is bind that creates the name in the folder; without it there would be a descriptor
        // but nothing to open by name.
        if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot make a socket at " + path);
    }
    ~TSocketFile() { close(FFd); }

private:
    int FFd;
};

} // namespace

// Whatever sits at a name, reading returns at once: a FIFO without a writer
// would otherwise block the window or the tool for good.
TEST(FileAccess, ReadingRefusesAnythingButARegularFileAtOnce)
{
    TempDir dir;
    WriteBytes(dir.File("real.txt"), "bytes");
    fs::create_directory(dir.Path() / "folder");
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0666), 0);
    TSocketFile socketFile(dir.File("socket"));
    fs::create_symlink("real.txt", dir.Path() / "link");
    // A link to a FIFO shows that the type check looks at what the link leads to, not just at the
    // name given.
    fs::create_symlink("fifo", dir.Path() / "link-to-fifo");

    struct Case {
        std::string name;
        TLinkRule links;
        std::string outcome;
    };
    // The last name carries its length, 8 + 1 + 4 = 13, because a plain literal would end at the
    // NUL. Cut there, it would name the existing real.txt and the read would succeed instead of
    // being refused.
    const Case cases[] = {
        { "real.txt", TLinkRule::Refuse, "read: bytes" },
        { "link", TLinkRule::Follow, "read: bytes" },
        { "link", TLinkRule::Refuse, "Open: it is a symbolic link" },
        { "missing", TLinkRule::Follow, "Open: No such file or directory" },
        { "folder", TLinkRule::Follow, "Open: Is a directory" },
        { "fifo", TLinkRule::Follow, "Open: not a regular file" },
        { "link-to-fifo", TLinkRule::Follow, "Open: not a regular file" },
        { "socket", TLinkRule::Follow, "Open: No such device or address" },
        { std::string("real.txt\0.htm", 13), TLinkRule::Follow, "Open: the name holds a NUL byte" },
    };
    Deadline deadline(10);
    for (const auto& c : cases)
        EXPECT_EQ(ReadOutcome(dir.File(c.name), { c.links }), c.outcome) << c.name;
    // A character device opens without an error, so this refusal has to come from a check of the
    // file type.
    EXPECT_EQ(ReadOutcome("/dev/null"), "Open: not a regular file");
}

// The limit is inclusive: four bytes pass a limit of 4. With a limit of 3 the same file opens but
// fails in the Read stage, and no shortened "123" is returned.
TEST(FileAccess, ReadingStopsAtTheSizeLimit)
{
    TempDir dir;
    WriteBytes(dir.File("four"), "1234");
    EXPECT_EQ(ReadOutcome(dir.File("four"), { TLinkRule::Follow, 4 }), "read: 1234");
    EXPECT_EQ(ReadOutcome(dir.File("four"), { TLinkRule::Follow, 3 }), "Read: File too large");

    TFileContent content = ReadFileContent(dir.File("four"));
    EXPECT_EQ(content.Stamp.Size, 4);
    EXPECT_TRUE(S_ISREG(content.Stamp.Mode));
    auto stamp = StampOfFile(dir.File("four"));
    ASSERT_TRUE(stamp);
    EXPECT_TRUE(stamp->SameContent(content.Stamp));
    // Five bytes replace four, so the sizes differ even if both writes fall within one tick of the
    // file system's clock.
    WriteFileAtomically(dir.File("four"), "12345");
    EXPECT_FALSE(StampOfFile(dir.File("four"))->SameContent(content.Stamp));
}

// Names the program forms itself: nothing outside the folder is ever
// written through a link, and other hard links keep their bytes.
TEST(FileAccess, WritingNeverChangesAFileOutsideThroughALink)
{
    TempDir outside;
    TempDir dir;
    const std::string outsideFile = outside.File("outside.txt");
    WriteBytes(outsideFile, "keep me");
    fs::create_symlink(outsideFile, dir.Path() / "soft.htm");
    // A hard link needs both temporary folders on one file system; across two of them this call
    // throws.
    fs::create_hard_link(outsideFile, dir.Path() / "hard.htm");
    ASSERT_EQ(mkfifo(dir.File("fifo.htm").c_str(), 0666), 0);

    const TWriteOptions own { TLinkRule::Refuse, false };
    Deadline deadline(10);
    EXPECT_EQ(WriteOutcome(dir.File("soft.htm"), "new", own), "Create: it is a symbolic link");
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "soft.htm"));
    // Writing in place would change the bytes under both names. The old bytes survive outside only
    // because the name hard.htm is given a new file.
    EXPECT_EQ(WriteOutcome(dir.File("hard.htm"), "new", own), "written");
    EXPECT_EQ(ReadBytes(dir.File("hard.htm")), "new");
    EXPECT_EQ(WriteOutcome(dir.File("fifo.htm"), "new", own), "Create: not a regular file");
    // The length is 8 + 1 + 1 = 10. Cut at the NUL, the name would be soft.htm and the reason
    // would be the symbolic link instead.
    EXPECT_EQ(WriteOutcome(dir.File(std::string("soft.htm\0x", 10)), "new", own), "Create: the name holds a NUL byte");
    // This has to come before the last write, which changes the outside file on purpose.
    EXPECT_EQ(ReadBytes(outsideFile), "keep me");

    // A file the user chose may be a link: its target is replaced.
    EXPECT_EQ(WriteOutcome(dir.File("soft.htm"), "chosen", {}), "written");
    EXPECT_EQ(ReadBytes(outsideFile), "chosen");
}

TEST(FileAccess, RemovesOnlyRegularFiles)
{
    TempDir dir;
    WriteBytes(dir.File("old.htm"), "x");
    fs::create_directory(dir.Path() / "folder.htm");
    // The link leads to a regular file that exists, so a check that followed links would accept
    // it; the refusal must come from looking at the link itself.
    fs::create_symlink(dir.File("old.htm"), dir.Path() / "link.htm");
    EXPECT_FALSE(RemoveRegularFile(dir.File("folder.htm")));
    EXPECT_FALSE(RemoveRegularFile(dir.File("link.htm")));
    EXPECT_FALSE(RemoveRegularFile(dir.File("none.htm")));
    // Seven letters and the NUL make 8. Cut at the NUL, this would remove old.htm, and the removal
    // on the next line would then fail.
    EXPECT_FALSE(RemoveRegularFile(dir.File(std::string("old.htm\0", 8))));
    EXPECT_TRUE(RemoveRegularFile(dir.File("old.htm")));
    EXPECT_TRUE(fs::exists(dir.Path() / "folder.htm"));
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.htm"));
}

TEST(FileErrorMessage, TheWordsTheUserKnows)
{
    struct Case {
        TFileStage stage;
        int error;
        TFileRole role;
        std::string message;
    };
    // For a Document the stage picks the words; for a BatchFile the error number does. The last
    // row has no wording of its own and expects the system's text for the error unchanged.
    const Case cases[] = {
        { TFileStage::Open, ENOENT, TFileRole::Document, "Unable to open file \"job.vjb\"" },
        { TFileStage::Create, EACCES, TFileRole::Document, "Unable to create file \"job.vjb\"" },
        { TFileStage::Read, EIO, TFileRole::Document, "Stream read error" },
        { TFileStage::Write, ENOSPC, TFileRole::Document, "Stream write error" },
        { TFileStage::Create, EACCES, TFileRole::BatchFile, "Access denied" },
        { TFileStage::Create, ELOOP, TFileRole::BatchFile, "Access denied" },
        { TFileStage::Write, ENOSPC, TFileRole::BatchFile, "Disk Full" },
        { TFileStage::Create, ENAMETOOLONG, TFileRole::BatchFile, "File name too long" },
    };
    for (const auto& c : cases) {
        const EFileError error(c.stage, "job.vjb", c.error, std::strerror(c.error));
        EXPECT_EQ(FileErrorMessage(error, c.role).Message(), c.message) << c.message;
    }
}
