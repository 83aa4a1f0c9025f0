/*
 * Checks, on real folders made for the purpose, which file a command name leads to. A helper holds
 * the folder tree, fills it with programs, plain files and folders, and makes a lookup set up with
 * its four places. The first test takes a table of cases, building a new tree for each one; the
 * second keeps one tree and one lookup through a chain of changes, so its steps depend on their
 * order. Both compare normalized paths, with an empty string for no match. The last test stands
 * apart and checks the folder reported for the running program.
 */
#include "TProgramLookup.h"

#include "platform/ExecutableFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using dodediz::batch::TProgramLookup;
using dodediz::test::TempDir;
using dodediz::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// Four folders searched in order: W (working directory), O (the
// interpreter's own folder), then P and Q from PATH.
class TFolders {
public:
    TFolders()
    {
        for (const char* key : { "W", "O", "P", "Q" })
            fs::create_directory(Folder(key));
    }

    // Only joins names and touches nothing on disk, so it also serves for a folder that a test has
    // removed or moved away.
    fs::path Folder(const std::string& key) const { return FRoot.Path() / key; }

    // "x" an executable file, "-" a plain file, "d" a folder with every
    // permission bit set.
    void Make(const std::string& key, const std::string& name, char kind) const
    {
        // The name may hold a subfolder, as in "sub/dodediz", so the parents are made first; with
        // a plain name the parent is the key's folder.
        fs::path path = Folder(key) / name;
        fs::create_directories(path.parent_path());
        if (kind == 'd') {
            fs::create_directory(path);
            // With the execute bits set, a check of permissions alone would take this folder for a
            // program.
            fs::permissions(path, fs::perms::all);
            return;
        }
        WriteBytes(path.string(), "#!/bin/sh\n");
        // Replaces the whole mode, so the result does not hang on the umask: 'x' gives 0711 and
        // any other kind that gets here 0600.
        fs::permissions(path,
            kind == 'x' ? fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec
                        : fs::perms::owner_read | fs::perms::owner_write);
    }

    // Empty PATH entries are there on purpose: they must not mean anything.
    TProgramLookup Lookup() const
    {
        // The result is ":P::Q:" with full paths, which puts an empty entry at the front, in the
        // middle and at the end. A POSIX shell would read those as the current directory.
        return TProgramLookup(
            Folder("W").string(), Folder("O").string(), ":" + Folder("P").string() + "::" + Folder("Q").string() + ":");
    }

private:
    TempDir FRoot;
};

TEST(ProgramLookup, WhichFileAnswersACommand)
{
    struct File {
        const char* folder;
        const char* name;
        char kind;
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        const char* command;
        const char* expected; // "W/name", or "" for none
    };
    // Where two spellings differ from the command only in case, byte order decides: for
    // "Dodediz.Exe", "DODEDIZ.EXE" comes before "dodediz.exe" because 'D' is 0x44 and 'd' is 0x64.
    const Case cases[] = {
        { "exact name in the working directory", { { "W", "Dodediz.exe", 'x' } }, "Dodediz.exe", "W/Dodediz.exe" },
        { "letter case is ignored", { { "W", "DODEDIZ.EXE", 'x' } }, "Dodediz.exe", "W/DODEDIZ.EXE" },
        { "our tool beside the interpreter answers Dodediz.exe", { { "O", "dodediz", 'x' } }, "Dodediz.exe",
            "O/dodediz" },
        { ".com is dropped as well", { { "P", "tool", 'x' } }, "TOOL.COM", "P/tool" },
        { "no other extension is dropped", { { "W", "tool", 'x' } }, "tool.txt", "" },
        { "a name without extension does not find one with it", { { "W", "tool.exe", 'x' } }, "tool", "" },
        { "working directory beats own folder beats PATH",
            { { "W", "Dodediz.exe", 'x' }, { "O", "dodediz", 'x' }, { "P", "Dodediz.exe", 'x' } }, "Dodediz.exe",
            "W/Dodediz.exe" },
        { "own folder beats PATH", { { "O", "dodediz", 'x' }, { "P", "Dodediz.exe", 'x' } }, "Dodediz.exe",
            "O/dodediz" },
        { "folder order comes before the name's form", { { "W", "dodediz", 'x' }, { "O", "Dodediz.exe", 'x' } },
            "Dodediz.exe", "W/dodediz" },
        { "the whole name comes before the short one in a folder",
            { { "W", "dodediz", 'x' }, { "W", "dodediz.EXE", 'x' } }, "Dodediz.exe", "W/dodediz.EXE" },
        { "PATH folders in order", { { "P", "dodediz", 'x' }, { "Q", "Dodediz.exe", 'x' } }, "Dodediz.exe",
            "P/dodediz" },
        { "the exact spelling wins among several",
            { { "W", "DODEDIZ.EXE", 'x' }, { "W", "Dodediz.exe", 'x' }, { "W", "dodediz.exe", 'x' } }, "Dodediz.exe",
            "W/Dodediz.exe" },
        { "otherwise the first spelling in byte order", { { "W", "dodediz.exe", 'x' }, { "W", "DODEDIZ.EXE", 'x' } },
            "Dodediz.Exe", "W/DODEDIZ.EXE" },
        { "a file without execute permission is skipped", { { "W", "Dodediz.exe", '-' }, { "O", "dodediz", 'x' } },
            "Dodediz.exe", "O/dodediz" },
        { "a non-executable spelling is skipped for an executable one",
            { { "W", "DODEDIZ.EXE", '-' }, { "W", "dodediz.exe", 'x' } }, "Dodediz.exe", "W/dodediz.exe" },
        { "a folder is skipped", { { "W", "Dodediz.exe", 'd' }, { "P", "dodediz", 'x' } }, "Dodediz.exe", "P/dodediz" },
        { "nothing anywhere", { { "W", "other.exe", 'x' } }, "Dodediz.exe", "" },
        { "only non-executable files", { { "W", "Dodediz.exe", '-' }, { "O", "dodediz", '-' } }, "Dodediz.exe", "" },
        { "a path is looked up only there", { { "W", "sub/dodediz", 'x' }, { "P", "sub/Dodediz.exe", 'x' } },
            "sub\\Dodediz.exe", "W/sub/dodediz" },
        { "a path with slashes", { { "W", "sub/Tool", 'x' } }, "sub/tool", "W/sub/Tool" },
        { "a path is not searched for", { { "P", "sub/tool", 'x' } }, "sub/tool", "" },
        { "folder names in a path keep their case", { { "W", "sub/tool", 'x' } }, "SUB/tool", "" },
        { "a path naming a folder", { { "W", "sub/x", 'x' } }, "sub\\", "" },
        { "an empty name", { { "W", "x", 'x' } }, "", "" },
        { "a dot", { { "W", "x", 'x' } }, ".", "" },
    };
    for (const auto& c : cases) {
        // A new tree for every case, so that no file from an earlier row can answer a later one.
        TFolders folders;
        for (const auto& f : c.files)
            folders.Make(f.folder, f.name, f.kind);

        std::string expected;
        if (*c.expected) {
            std::string e = c.expected;
            // The first character is the folder key and the name starts after the slash:
            // "W/sub/dodediz" splits into "W" and "sub/dodediz". Keys must therefore stay one
            // letter long.
            expected = (folders.Folder(e.substr(0, 1)) / e.substr(2)).string();
        }
        std::string found = folders.Lookup().Find(c.command);
        // Normalizing works on the text alone, so the way folder and name were joined does not
        // matter, while the letter case of the file found still does.
        EXPECT_EQ(found.empty() ? "" : fs::path(found).lexically_normal().string(), expected) << c.what;
    }
}

TEST(ProgramLookup, OneLookupSeesProgramsThatAppearAndGoBetweenCalls)
{
    // One lookup object answers many lines: what it learnt of a folder must
    // follow the folder, whatever changed it and however fast.
    TFolders folders;
    // Made while all four folders are empty and used for every step; a new lookup per step would
    // leave nothing remembered to go stale.
    TProgramLookup lookup = folders.Lookup();
    auto found = [&lookup](const char* command) {
        std::string path = lookup.Find(command);
        return path.empty() ? std::string() : fs::path(path).lexically_normal().string();
    };
    auto in = [&folders](const char* key, const char* name) { return (folders.Folder(key) / name).string(); };
    // Beside the searched folders, not inside one, so what is moved there is out of the lookup's
    // reach.
    const fs::path moved = folders.Folder("W").parent_path() / "moved";

    struct Step {
        const char* what;
        // Runs in the loop below, not when the table is built. The expected paths are worked out
        // at once, which is fine because they are only joined text.
        std::function<void()> change;
        const char* command;
        std::string expected;
    };
    const Step steps[] = {
        { "nothing yet", [] {}, "Tool.exe", "" },
        { "made in PATH", [&] { folders.Make("Q", "tool", 'x'); }, "Tool.exe", in("Q", "tool") },
        { "made in the working directory, another spelling", [&] { folders.Make("W", "TOOL.EXE", 'x'); }, "Tool.exe",
            in("W", "TOOL.EXE") },
        { "made executable later", [&] { fs::permissions(in("W", "TOOL.EXE"), fs::perms::owner_read); }, "Tool.exe",
            in("Q", "tool") },
        { "renamed within the folder",
            [&] {
                // The step before left this file with read permission only. Without the execute
                // bit back, the later "Tool.com" step would pass over it and end at "tool" in Q.
                fs::permissions(in("W", "TOOL.EXE"), fs::perms::owner_all);
                fs::rename(in("W", "TOOL.EXE"), in("W", "tool.com"));
            },
            "TOOL", in("Q", "tool") },
        { "under its new name", [] {}, "Tool.com", in("W", "tool.com") },
        { "removed", [&] { fs::remove(in("W", "tool.com")); }, "Tool.com", in("Q", "tool") },
        { "a PATH folder moved away and another put in its place",
            [&] {
                // The old Q still holds "tool", but under another path, and the new Q has only
                // "Other.exe". An answer remembered by folder path alone would still name the old
                // program.
                fs::rename(folders.Folder("Q"), moved);
                fs::create_directory(folders.Folder("Q"));
                folders.Make("Q", "Other.exe", 'x');
            },
            "Tool.exe", "" },
        { "the new folder's program", [] {}, "other.EXE", in("Q", "Other.exe") },
        { "a PATH folder that was missing", [&] { fs::remove_all(folders.Folder("P")); }, "Late.exe", "" },
        { "appears with a program",
            [&] {
                // The previous step searched while P was missing; that result must not stick once
                // the folder is back.
                fs::create_directory(folders.Folder("P"));
                folders.Make("P", "late", 'x');
            },
            "Late.exe", in("P", "late") },
    };
    for (const auto& step : steps) {
        // The lookup follows its change with no pause, so two changes may fall within one tick of
        // a coarse file time.
        step.change();
        EXPECT_EQ(found(step.command), step.expected) << step.what;
    }
}

TEST(ProgramLookup, OwnFolderIsTheFolderOfTheRunningProgram)
{
    // On Linux this link leads to the running binary, and canonical() resolves it. Paths compare
    // by their text, so another spelling of the same folder would fail here.
    EXPECT_EQ(fs::path(dodediz::ExecutableFolder()), fs::canonical("/proc/self/exe").parent_path());
}

} // namespace
