/*
 * Checks what TSafeFile and WriteFileAtomically leave on disk after a success, a dropped write and
 * a failure, using real files in temporary folders. A write goes through Open, one or more calls
 * of Write, and Commit; without Commit the old contents must stay. StageOf turns a failure into
 * the name of the step that failed, or "none", and Listing then shows whether a stray file
 * remains. The tests that need an unprivileged user or a full disk run their checks inside a
 * helper and count failures in ChildChecks, whose count comes back as the status.
 */
#include "TestSupport.h"

#include "platform/TSafeFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace dodediz;
using dodediz::test::ChildChecks;
using dodediz::test::ReadBytes;
using dodediz::test::StageOf;
using dodediz::test::TempDir;
using dodediz::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// The contents before a write, different from every new text used below, so one read tells whether
// the old file survived.
const std::string OldBytes = "[Project Info]\r\nTotalItems=0\r\n";

// Gives 0 when the file cannot be examined. It follows symbolic links, so for a link it tells the
// target's mode.
mode_t ModeOf(const std::string& path)
{
    struct stat st { };
    if (stat(path.c_str(), &st) != 0)
        return 0;
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    return st.st_mode & 07777;
}

// Every name in the folder, to show no temporary file is left behind.
std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is read in no particular order; sorting makes the result comparable with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(TSafeFile, CreatesANewFileWithTheUsualPermissions)
{
    TempDir dir;
    const std::string name = dir.File("new.vjb");
    // The umask belongs to the whole process and comes from the environment. Fixing it makes the
    // result predictable, 0666 without 022 being 0644, and it is put back before any check can end
    // the test.
    mode_t old = umask(022);
    WriteFileAtomically(name, "abc\r\n");
    umask(old);
    EXPECT_EQ(ReadBytes(name), "abc\r\n");
    EXPECT_EQ(ModeOf(name), 0644u);
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string> { "new.vjb" });
}

// A new file has no name at all until it is whole (where the file system
// can make files without one, as ext4 and tmpfs can): a reader never finds
// a temporary file or half a page, and nothing is left when it is dropped.
TEST(TSafeFile, ANewFileHasNoNameUntilItIsWhole)
{
    TempDir dir;
    const std::string name = dir.File("Mug.htm");
    {
        // This object leaves its block without Commit, so its destructor has to drop the
        // half-written data.
        TSafeFile file(name, { TLinkRule::Refuse, false });
        file.Open();
        file.Write("half of a ");
        EXPECT_TRUE(Listing(dir.Path()).empty());
    }
    EXPECT_TRUE(Listing(dir.Path()).empty()) << "dropped unwritten";

    // Under 027 a new file should get 0640. The mask stays in force until after Commit, so it
    // covers every step that might settle the mode.
    mode_t old = umask(027);
    TSafeFile file(name, { TLinkRule::Refuse, true });
    file.Open();
    file.Write("half of a ");
    EXPECT_TRUE(Listing(dir.Path()).empty());
    file.Write("page");
    file.Commit();
    umask(old);
    EXPECT_EQ(ReadBytes(name), "half of a page");
    EXPECT_EQ(ModeOf(name), 0640u);
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string> { "Mug.htm" });
}

// Something takes the new file's name while it is written: the file still
// takes the name whole, replacing what is there as a replaced file does,
// a symbolic link included (never what the link points to).
TEST(TSafeFile, ANameTakenWhileANewFileIsWrittenIsReplacedWhole)
{
    TempDir outside;
    const std::string elsewhere = outside.File("elsewhere.txt");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> take;
    };
    // Both cases take the name between Write and Commit, after Open has already found it free.
    const Case cases[] = {
        { "a file", [](const std::string& name) { WriteBytes(name, OldBytes); } },
        { "a symbolic link", [&](const std::string& name) { fs::create_symlink(elsewhere, name); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The link's target lies in a separate folder and gets its old bytes anew each round, so a
        // write through the link would show here and not in the listing.
        WriteBytes(elsewhere, OldBytes);
        const std::string name = dir.File("Mug.htm");
        TSafeFile file(name, { TLinkRule::Refuse, false });
        file.Open();
        file.Write("the new page");
        c.take(name);
        file.Commit();
        // The link itself must be gone: the new file takes over the name, it is not written
        // through it.
        EXPECT_FALSE(fs::is_symlink(name));
        EXPECT_EQ(ReadBytes(name), "the new page");
        EXPECT_EQ(ReadBytes(elsewhere), OldBytes);
        EXPECT_EQ(Listing(dir.Path()), std::vector<std::string> { "Mug.htm" });
    }
}

TEST(TSafeFile, ReplacesAFileKeepingItsPermissionBits)
{
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    // The modes include 0664, which a common umask of 022 would cut to 0644, so the bits have to
    // be taken from the old file and not from the usual creation rules.
    for (mode_t mode : { 0600u, 0640u, 0664u, 0604u }) {
        WriteBytes(name, OldBytes);
        ASSERT_EQ(chmod(name.c_str(), mode), 0);
        WriteFileAtomically(name, "new");
        EXPECT_EQ(ReadBytes(name), "new");
        EXPECT_EQ(ModeOf(name), mode) << std::oct << mode;
    }
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string> { "job.vjb" });
}

// The links must survive and the file at their end must change. Putting the new file on the given
// name would turn link.vjb into a plain file and leave the real one old, so the chain has to be
// resolved first.
TEST(TSafeFile, WritesThroughSymbolicLinks)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "real");
    const std::string target = dir.File("real/job.vjb");
    WriteBytes(target, OldBytes);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // A relative link to a relative link to the file.
    fs::create_symlink("real/job.vjb", dir.Path() / "middle.vjb");
    // Relative targets count from the folder that holds the link: link.vjb leads to middle.vjb and
    // that to real/job.vjb.
    fs::create_symlink("middle.vjb", dir.Path() / "link.vjb");

    WriteFileAtomically(dir.File("link.vjb"), "through");
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.vjb"));
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "middle.vjb"));
    EXPECT_EQ(ReadBytes(target), "through");
    EXPECT_EQ(ModeOf(target), 0640u);

    // A link to a file not made yet creates that file.
    fs::create_symlink(dir.Path() / "real" / "later.vjb", dir.Path() / "dangling.vjb");
    WriteFileAtomically(dir.File("dangling.vjb"), "later");
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "dangling.vjb"));
    EXPECT_EQ(ReadBytes(dir.File("real/later.vjb")), "later");
    // Only the two targets are listed, so no temporary file stayed in the folder where the links
    // end.
    EXPECT_EQ(Listing(dir.Path() / "real"), (std::vector<std::string> { "job.vjb", "later.vjb" }));
}

// Each of these names must fail at Create, before any data is written, and the folder must look
// the same after every case.
TEST(TSafeFile, NamesThatCannotBeCreatedLeaveEverythingAsItWas)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "folder");
    WriteBytes(dir.File("plain"), OldBytes);
    fs::create_symlink("loop-b", dir.Path() / "loop-a");
    fs::create_symlink("loop-a", dir.Path() / "loop-b");
    // Opening a fifo for writing normally waits for a reader, so a name like this must be refused
    // without such an open, or the test would hang.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0666), 0);
    // Taken after the whole setup, so any later difference comes from the write under test.
    const auto before = Listing(dir.Path());

    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        { "missing folder", dir.File("nowhere/job.vjb") },
        { "name of a folder", dir.File("folder") },
        { "folder name with a slash", dir.File("folder/") },
        { "a file used as a folder", dir.File("plain/job.vjb") },
        { "symbolic link loop", dir.File("loop-a") },
        { "not a plain file", dir.File("fifo") },
        { "empty name", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StageOf(c.path, "new"), "Create") << c.name;
        EXPECT_EQ(Listing(dir.Path()), before) << c.name;
    }
    EXPECT_EQ(ReadBytes(dir.File("plain")), OldBytes);
    EXPECT_TRUE(Listing(dir.Path() / "folder").empty());
}

// The error must carry the path the caller passed, not a resolved path or the name of a temporary
// file. The missing folder gives ENOENT.
TEST(TSafeFile, ErrorKeepsTheNameAsGiven)
{
    TempDir dir;
    const std::string name = dir.File("nowhere/job.vjb");
    try {
        WriteFileAtomically(name, "x");
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.GetFileName(), name);
        EXPECT_EQ(e.GetSystemError(), ENOENT);
    }
}

// The reason is the system's own text for the failure, as the seller reads it.
TEST(TSafeFile, ErrorGivesTheSystemsReason)
{
    TempDir dir;
    WriteBytes(dir.File("plain"), OldBytes);
    fs::create_symlink("loop-b", dir.Path() / "loop-a");
    fs::create_symlink("loop-a", dir.Path() / "loop-b");
    struct Case {
        std::string path;
        int error;
        const char* reason;
    };
    // The texts are glibc's English messages for these codes; another C library may word them
    // otherwise.
    const Case cases[] = {
        { dir.File("nowhere/job.vjb"), ENOENT, "No such file or directory" },
        { dir.File("plain/job.vjb"), ENOTDIR, "Not a directory" },
        { dir.File("loop-a"), ELOOP, "Too many levels of symbolic links" },
    };
    for (const auto& c : cases) {
        try {
            WriteFileAtomically(c.path, "x");
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const EFileError& e) {
            EXPECT_EQ(e.GetSystemError(), c.error) << c.path;
            EXPECT_EQ(e.Reason(), c.reason) << c.path;
        }
    }
}

// Covers both ways to give up a write: the block lets the destructor do it, the second half calls
// Discard while the object still lives.
TEST(TSafeFile, DiscardedOrUncommittedWritesLeaveTheOldFile)
{
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    WriteBytes(name, OldBytes);
    {
        TSafeFile file(name);
        file.Open();
        file.Write("half of a new ");
        // Unlike a new file, a replacement has a visible temporary name while it is written, hence
        // two entries.
        EXPECT_EQ(Listing(dir.Path()).size(), 2u) << "the temporary file sits beside the old one";
        EXPECT_EQ(ReadBytes(name), OldBytes);
    }
    EXPECT_EQ(ReadBytes(name), OldBytes);
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string> { "job.vjb" });

    TSafeFile file(name);
    file.Open();
    file.Write("dropped");
    file.Discard();
    EXPECT_EQ(ReadBytes(name), OldBytes);
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string> { "job.vjb" });
}

TEST(TSafeFile, ReadOnlyFileOrFolderRefusedForAnUnprivilegedUser)
{
    TempDir dir;
    // Other users must be able to enter this folder and create files in it; otherwise the
    // read-only file could be refused because of the folder and the check would prove nothing.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    // A read-only file in a folder where the user may create files: a
    // rename would replace it, but its protection must hold.
    const std::string readOnly = dir.File("read-only.vjb");
    WriteBytes(readOnly, OldBytes);
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    // A writable file in a folder where the user may not create files: no
    // temporary file can be made, so the file cannot be replaced safely.
    fs::create_directory(dir.Path() / "closed");
    const std::string inClosed = dir.File("closed/job.vjb");
    WriteBytes(inClosed, OldBytes);
    // With 0666 the file itself is open to everyone, so a refusal can only come from its folder,
    // which 0755 closes to all but the owner.
    ASSERT_EQ(chmod(inClosed.c_str(), 0666), 0);
    ASSERT_EQ(chmod((dir.Path() / "closed").c_str(), 0755), 0);

    // The checks are counted and returned instead of using the test macros, so status 0 means that
    // every one held. The first makes sure that privileges were really given up, as root would
    // pass over the permission bits.
    int status = test::RunUnprivileged([&] {
        ChildChecks checks;
        checks.Expect(geteuid() != 0, "runs unprivileged");
        checks.Expect(StageOf(readOnly, "new") == "Create", "read-only file gives Create");
        checks.Expect(StageOf(inClosed, "new") == "Create", "closed folder gives Create");
        checks.Expect(StageOf(dir.File("closed/new.vjb"), "new") == "Create", "new file in closed folder");
        return checks.Failures;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(readOnly), OldBytes);
    EXPECT_EQ(ReadBytes(inClosed), OldBytes);
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string> { "closed", "read-only.vjb" }));
    EXPECT_EQ(Listing(dir.Path() / "closed"), std::vector<std::string> { "job.vjb" });
}

// Runs the same sequence for each kind of full disk: a replacement and a new file both fail at
// Write and leave nothing behind, then the replacement succeeds once there is room.
TEST(TSafeFile, FullDiskKeepsTheOldFileByteForByte)
{
    for (const auto kind : test::AllFullDiskKinds) {
        TempDir dir;
        const std::string disk = dir.Path().string();
        int status = test::RunWithFullDisk(kind, disk, [&](test::TFullDisk& full) {
            ChildChecks checks;
            const std::string name = disk + "/job.vjb";
            WriteBytes(name, OldBytes);
            full.Fill();
            // 32 KiB is 32768 bytes, far more than the old contents, so the write cannot fit into
            // a small remainder of space.
            checks.Expect(
                StageOf(name, std::string(std::size_t { 32 } * 1024, 'n')) == "Write", "full disk gives Write");
            checks.Expect(ReadBytes(name) == OldBytes, "old file byte for byte");
            auto files = Listing(disk);
            // The file that takes up the space is struck from the list, leaving only what the
            // writes themselves made.
            std::erase(files, "filler");
            checks.Expect(files == std::vector<std::string> { "job.vjb" }, "no temporary file left");
            checks.Expect(StageOf(disk + "/new.htm", std::string(std::size_t { 32 } * 1024, 'n')) == "Write",
                "a new file on the full disk gives Write");
            files = Listing(disk);
            std::erase(files, "filler");
            checks.Expect(files == std::vector<std::string> { "job.vjb" }, "nothing of the new file left");

            // Once there is room again the same write goes through.
            full.MakeRoom();
            // Repeats the failed write with the same name and bytes, which shows that the failure
            // left nothing that blocks a later try.
            checks.Expect(
                StageOf(name, std::string(std::size_t { 32 } * 1024, 'n')) == "none", "writes after room is made");
            checks.Expect(ReadBytes(name) == std::string(std::size_t { 32 } * 1024, 'n'), "new bytes in place");
            return checks.Failures;
        });
        // A status of -1 passes over this kind without failing the test; any other value must be
        // 0.
        if (status != -1) {
            EXPECT_EQ(status, 0) << test::NameOf(kind);
        }
    }
}
