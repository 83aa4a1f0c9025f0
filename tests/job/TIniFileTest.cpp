/*
 * Runs TIniFile against real files in temporary folders and compares what it reads, holds and
 * writes, byte for byte. A test writes a file, constructs the store, which loads the text at once,
 * and then checks ReadValue, ToText and the bytes on disk. By default a write goes straight to the
 * file and the store then holds what a fresh read would give; after SetCacheUpdates(true) the file
 * stays as it was until UpdateFile or SetCacheUpdates(false). The last two tests feed generated
 * files and writes to two implementations at once: cached against write-through, then the store
 * against PlainIni, an in-memory model.
 */
#include "RandomIni.h"
#include "TestSupport.h"

#include "base/EDodedizError.h"
#include "job/TIniFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace dodediz;
using dodediz::test::ReadBytes;
using dodediz::test::TempDir;
using dodediz::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

using dodediz::test::ErrorOf;

// The store read from the text, written back as the store writes files.
std::string Reread(const TempDir& dir, const std::string& text)
{
    // The same name is used again by later calls with the same folder, so each call replaces the
    // text of the one before.
    const std::string name = dir.File("read.ini");
    WriteBytes(name, text);
    return TIniFile(name).ToText();
}

// Counts direct entries only: a subfolder counts as one and its contents as none. The folder must
// exist, since the iterator's constructor throws otherwise.
std::size_t FileCount(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

} // namespace

// Each case goes through a read and a write, so the expected text shows both what was understood
// and the normal form: CRLF ends, no blanks around names, one empty line between sections.
TEST(TIniFile, ReadingRules)
{
    // The rule text is printed when a case fails, so it should say what the case proves.
    struct Case {
        const char* rule;
        std::string file;
        std::string written;
    };
    // In the quotes case, b=""q"" loses one pair and becomes "q", c=" stays because one character
    // is no pair, and f keeps the blanks inside its quotes because trimming comes before
    // stripping. A line without = is kept as a value under an empty key, so word is written as
    // =word. With a byte-order mark the first line does not start with [, so it and its TotalItems
    // line count as stray lines before the first section and are dropped.
    const Case cases[] = {
        { "every line end, trimming of codes 0 to 32, a last line without its end",
            std::string("[S]\r\nA=1\nB=2\rC=3\r\n\r\n \t D = 4 \t\r\n") + "\x01 E=5\x02",
            "[S]\r\nA=1\r\nB=2\r\nC=3\r\nD=4\r\nE=5\r\n" },
        { "comments before the first section make a header block, later ones stay in place",
            "; made by hand\r\nnote=kept\r\n;second\r\n[S]\r\n  ;inside\r\nk=v\r\n[T]\r\nx=1\r\n",
            "; made by hand\r\nnote=kept\r\n;second\r\n[S]\r\n;inside\r\nk=v\r\n\r\n[T]\r\nx=1\r\n" },
        { "other lines before the first section are dropped", "stray=1\r\nword\r\n[S]\r\nk=v\r\n", "[S]\r\nk=v\r\n" },
        { "split at the first =, one pair of enclosing double quotes stripped",
            "[S]\r\na = \"q\" \r\nb=\"\"q\"\"\r\nc=\"\r\nd='s'\r\ne=x=y\r\nf= \" sp \" "
            "\r\nword\r\n\"quoted\"\r\ng=\r\n= "
            "v\r\n",
            "[S]\r\na=q\r\nb=\"q\"\r\nc=\"\r\nd='s'\r\ne=x=y\r\nf= sp \r\n=word\r\n=\"quoted\"\r\ng=\r\n=v\r\n" },
        { "section names keep what stands between the brackets", "[ a b ]\r\n[a]b]\r\n[]\r\n[\r\n",
            "[ a b ]\r\n\r\n[a]b]\r\n\r\n[]\r\n=[\r\n" },
        { "duplicate sections and keys are all kept", "[S]\r\nk=1\r\nK=2\r\n[s]\r\nk=3\r\n",
            "[S]\r\nk=1\r\nK=2\r\n\r\n[s]\r\nk=3\r\n" },
        { "a byte-order mark hides the first header",
            "\xEF\xBB\xBF[Project Info]\r\nTotalItems=4\r\n[Product 0]\r\nName=x\r\n", "[Product 0]\r\nName=x\r\n" },
        { "a backslash at the end joins nothing", "[S]\r\na=one\\\r\nb=two\r\n", "[S]\r\na=one\\\r\nb=two\r\n" },
        { "blank lines only", "\r\n \r\n\t\n", "" },
    };
    TempDir dir;
    for (const auto& c : cases)
        EXPECT_EQ(Reread(dir, c.file), c.written) << c.rule;
}

// Lookup takes the first matching section and, inside it, the first matching key; later duplicates
// stay in the file but cannot be reached by name.
TEST(TIniFile, ReadValueFindsTheFirstMatchIgnoringAsciiCase)
{
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    // TotalItems and the section itself both appear twice, in different case, so a lookup that
    // took the last match or merged the sections would give 7 for TotalItems or IT for Location.
    WriteBytes(name,
        "[Project Info]\r\nTotalItems=3\r\ntotalitems=7\r\nempty=\r\n[project info]\r\nLocation=IT\r\n"
        "[Caf\xC9]\r\nk=v\r\n");
    const TIniFile ini(name);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // A key that is present with no text gives empty text, not the default. The byte C9 matches
    // only itself: CAF is folded to caf, but C9 and E9 stay different.
    const Case cases[] = {
        { "PROJECT INFO", "totalItems", "3" }, { "Project Info", "empty", "" },
        { "Project Info", "missing", "default" },
        { "Project Info", "Location", "default" }, // only the first section of a name counts
        { "Nowhere", "TotalItems", "default" }, { "CAF\xC9", "K", "v" },
        { "caf\xE9", "k", "default" }, // letters beyond ASCII are not folded
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadValue(c.section, c.key, "default"), c.value) << c.section << "/" << c.key;
}

TEST(TIniFile, MissingFileOrFolderGivesAnEmptyStore)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "folder");
    // Three ways to have no readable file: no such name, a name that is a folder, and a path that
    // runs through a regular file. The constructor must accept all three without throwing.
    for (const std::string& name : { dir.File("missing.vjb"), dir.File("folder"), dir.File("plain/below") }) {
        // The name plain has to be a regular file before the store opens plain/below, or that case
        // would only repeat the missing one.
        WriteBytes(dir.File("plain"), "x");
        const TIniFile ini(name);
        EXPECT_EQ(ini.ToText(), "") << name;
        EXPECT_EQ(ini.ReadValue("Project Info", "TotalItems", "0"), "0") << name;
    }
}

#ifndef _WIN32 // file modes and other users
TEST(TIniFile, UnreadableFileFailsToOpenForAnUnprivilegedUser)
{
    TempDir dir;
    // The user may enter the folder, so the file's own mode is what refuses.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string name = dir.File("secret.vjb");
    WriteBytes(name, "[Project Info]\r\n");
    // Mode 0200 lets the owner write but not read, so the file exists and can be found, and only
    // opening it for reading is refused. That must be an error and not the empty store a missing
    // file gives.
    ASSERT_EQ(chmod(name.c_str(), 0200), 0);
    // An administrator may read whatever the mode says, so the check has to run without those
    // rights. The lambda answers with 0 or 1 and prints the text it got, and the expectation
    // outside looks only at that number.
    int status = test::RunUnprivileged([&] {
        std::string error = ErrorOf([&] { TIniFile ini(name); });
        if (error == "Unable to open file \"" + name + "\"")
            return 0;
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    });
    EXPECT_EQ(status, 0);
}
#endif

TEST(TIniFile, WriteValueRewritesTheFileEachTime)
{
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    // The blanks around names and the trailing empty line are there so that the first rewrite
    // visibly changes the bytes.
    WriteBytes(name, "  [project info]  \r\n totalitems = 9 \r\n;note\r\nOther = x\r\n\r\n");
    TIniFile ini(name);
    // The steps run in order on one store, so each expected file includes the effect of all steps
    // before it; inserting a step means updating those that follow.
    struct Step {
        const char* section;
        const char* key;
        const char* value;
        std::string file;
    };
    const std::string info = "[project info]\r\ntotalitems=1\r\n;note\r\nOther=x\r\n";
    // Removing a key that is not there still rewrites the file in normal form. Replacing a value
    // keeps the key's old spelling and place, so TotalItems=1 is written as totalitems=1. An empty
    // value removes the key but leaves its section header standing, and it creates no section when
    // the name is new, as Product 1 shows.
    const Step steps[] = {
        { "Project Info", "Missing", "", "[project info]\r\ntotalitems=9\r\n;note\r\nOther=x\r\n" },
        { "Project Info", "TotalItems", "1", info },
        { "PROJECT INFO", "Currency", "EUR", info + "Currency=EUR\r\n" },
        { "Product 0", "Name", "Mug", info + "Currency=EUR\r\n\r\n[Product 0]\r\nName=Mug\r\n" },
        { "product 0", "NAME", "", info + "Currency=EUR\r\n\r\n[Product 0]\r\n" },
        { "Product 1", "Name", "", info + "Currency=EUR\r\n\r\n[Product 0]\r\n" },
        { "Project Info", "currency", "USD", info + "Currency=USD\r\n\r\n[Product 0]\r\n" },
    };
    for (const auto& step : steps) {
        ini.WriteValue(step.section, step.key, step.value);
        EXPECT_EQ(ReadBytes(name), step.file) << step.key << "=" << step.value;
        EXPECT_EQ(ini.ToText(), step.file) << "the store is what the file holds";
    }
}

// Follows values through several rewrites. Each write puts the current values in the file and
// reads them back, which takes one pair of quotes off values the write did not even name.
TEST(TIniFile, EachRewriteStripsQuotesAndBlanksFromEveryValue)
{
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    // The value starts with three quotes on each side: reading leaves two, the first write's
    // reread leaves one, and the second's leaves none.
    WriteBytes(name, "[S]\r\nold=\"\"\"deep\"\"\"\r\n");
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadValue("S", "old", ""), "\"\"deep\"\"");

    ini.WriteValue("S", "q", "\"quoted\"");
    EXPECT_EQ(ReadBytes(name), "[S]\r\nold=\"\"deep\"\"\r\nq=\"quoted\"\r\n") << "the file holds the value as written";
    EXPECT_EQ(ini.ReadValue("S", "q", "-"), "quoted");
    EXPECT_EQ(ini.ReadValue("S", "old", "-"), "\"deep\"");

    // Blanks are not an empty value, so the key is kept and not removed. The file gets the three
    // blanks as given, and only the reread trims them away.
    ini.WriteValue("S", "b", "   ");
    EXPECT_EQ(ReadBytes(name), "[S]\r\nold=\"deep\"\r\nq=quoted\r\nb=   \r\n");
    EXPECT_EQ(ini.ReadValue("S", "b", "-"), "") << "blanks read back as empty text, not the default";

    ini.WriteValue("S", "n", "1");
    EXPECT_EQ(ReadBytes(name), "[S]\r\nold=deep\r\nq=quoted\r\nb=\r\nn=1\r\n");
}

// A value must stay on its own line, otherwise its text could start a section or add keys when the
// file is read again.
TEST(TIniFile, LineBreaksInAValueBecomeBlanks)
{
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    for (bool cached : { false, true }) {
        // Both passes must start without a file, or the second would find the first one's result.
        fs::remove(name);
        TIniFile ini(name);
        ini.SetCacheUpdates(cached);
        // Each CR and each LF becomes one blank, so a CRLF pair gives two: Mug, two blanks, then
        // [Project Info]. The line still begins with Name=, so the bracketed text is no header.
        ini.WriteValue("Product 0", "Name", "Mug\r\n[Project Info]\r\nTotalItems=99\nx\ry");
        ini.UpdateFile();
        EXPECT_EQ(ReadBytes(name), "[Product 0]\r\nName=Mug  [Project Info]  TotalItems=99 x y\r\n") << cached;
        // A fresh store reads the file from the start, so a section smuggled in through the value
        // would show up here.
        EXPECT_EQ(TIniFile(name).ReadValue("Project Info", "TotalItems", "none"), "none");
    }
}

TEST(TIniFile, FileThatCannotBeCreatedKeepsItsBytes)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "folder");
    for (bool cached : { false, true }) {
        // One path lacks its parent folder and the other is itself a folder. Both load as empty
        // stores, so the failure has to come from the write.
        for (const std::string& name : { dir.File("nowhere/job.vjb"), dir.File("folder") }) {
            TIniFile ini(name);
            ini.SetCacheUpdates(cached);
            // Cached updates fail at the first write, where write-through
            // would first rewrite the file.
            EXPECT_EQ(ErrorOf([&] { ini.WriteValue("S", "k", "v"); }), "Unable to create file \"" + name + "\"")
                << name;
        }
    }
    // The one entry is the folder made above: neither mode may leave a temporary file or create
    // nowhere.
    EXPECT_EQ(FileCount(dir.Path()), 1u);
    EXPECT_EQ(FileCount(dir.Path() / "folder"), 0u);
}

TEST(TIniFile, CachedUpdatesWriteOnceAndOnlyWhenAsked)
{
    TempDir dir;
    const std::string name = dir.File("job.vjb");
    // Blanks and quotes make this differ from the normal form, so even a rewrite that changed no
    // value would show in the bytes.
    const std::string old = "[S]\r\nk = \"v\"\r\n";
    WriteBytes(name, old);
    {
        TIniFile ini(name);
        ini.SetCacheUpdates(true);
        ini.WriteValue("S", "n", "1");
        EXPECT_EQ(ini.ReadValue("S", "k", "-"), "v");
        EXPECT_EQ(ReadBytes(name), old);
    }
    EXPECT_EQ(ReadBytes(name), old) << "releasing the store writes nothing";
    EXPECT_EQ(FileCount(dir.Path()), 1u) << "and leaves no temporary file";

    {
        TIniFile ini(name);
        ini.SetCacheUpdates(true);
        // With no write pending the file is not even normalized, which the bytes of the next check
        // prove.
        ini.UpdateFile();
        EXPECT_EQ(ReadBytes(name), old) << "nothing written, nothing to update";
        ini.WriteValue("S", "n", "1");
        ini.WriteValue("S", "m", "2");
        ini.SetCacheUpdates(false);
        EXPECT_EQ(ReadBytes(name), "[S]\r\nk=v\r\nn=1\r\nm=2\r\n") << "turning the cache off writes it";
        ini.WriteValue("S", "m", "");
        EXPECT_EQ(ReadBytes(name), "[S]\r\nk=v\r\nn=1\r\n") << "then every write goes through";
    }
    // An update with nothing pending must not create an empty file either.
    const std::string missing = dir.File("new.vjb");
    TIniFile ini(missing);
    ini.SetCacheUpdates(true);
    ini.UpdateFile();
    EXPECT_FALSE(fs::exists(missing));
}

TEST(TIniFile, FullDiskGivesAWriteErrorAndKeepsTheOldFile)
{
    for (const auto kind : test::AllFullDiskKinds) {
        TempDir dir;
        const std::string disk = dir.Path().string();
        // The lambda returns its number of failures, so 0 is success. A status of -1 is passed
        // over below without an expectation.
        int status = test::RunWithFullDisk(kind, disk, [&](test::TFullDisk& full) {
            const std::string name = disk + "/job.vjb";
            const std::string old = "[S]\r\nk=v\r\n";
            // The old file must be written before the disk is filled, as there is no room for it
            // afterwards.
            WriteBytes(name, old);
            full.Fill();

            int failures = 0;
            for (bool cached : { false, true }) {
                TIniFile ini(name);
                ini.SetCacheUpdates(cached);
                // Both calls share one lambda because the error may come from the write or from
                // the update, depending on the mode.
                std::string error = ErrorOf([&] {
                    ini.WriteValue("S", "big", std::string(40000, 'b'));
                    ini.UpdateFile();
                });
                if (error != "Stream write error" || ReadBytes(name) != old) {
                    std::fprintf(stderr, "cached=%d: error %s\n", cached, error.c_str());
                    ++failures;
                }
            }
            // Room is made before the folder is counted; the one entry expected there is job.vjb.
            full.MakeRoom();
            if (std::distance(fs::directory_iterator(disk), fs::directory_iterator()) != 1) {
                std::fprintf(stderr, "a temporary file was left\n");
                ++failures;
            }
            return failures;
        });
        if (status != -1) {
            EXPECT_EQ(status, 0) << test::NameOf(kind);
        }
    }
}

// Cached updates must leave the very bytes, and the very store, that the
// same writes leave in write-through mode, whatever the file held: every
// rewrite-and-reread strips quotes and blanks from every value, and a key
// line such as [x="y]" turns into a section header after enough of them.
TEST(TIniFile, CachedUpdatesMatchWriteThroughOnGeneratedCases)
{
    test::ScratchDir dir;
    ASSERT_TRUE(dir.Valid());
    // The fixed seed gives the same files and writes on each run, so a reported round can be
    // repeated.
    test::RandomIni random(20261215);
    const std::string cachedName = dir.File("cached.ini");
    const std::string literalName = dir.File("literal.ini");
    // Counts the rounds that reach the rare case of a key line turning into a header, so the test
    // cannot pass without having met it.
    int conversions = 0;
    for (int round = 0; round < test::GeneratedRounds(1500); ++round) {
        const std::string original = random.File();
        WriteBytes(cachedName, original);
        WriteBytes(literalName, original);
        TIniFile cached(cachedName);
        cached.SetCacheUpdates(true);
        TIniFile literal(literalName);

        std::string trail;
        int writes = random.Pick(30);
        for (int w = 0; w < writes; ++w) {
            std::string section = random.SectionName();
            // About one key in ten does not survive a reread as it was given: " k" loses its
            // blank, a=b is split at its first =, ;c comes back as a comment, and [z becomes a
            // header when its value ends in ].
            std::string key = random.Chance(90) ? random.Key() : random.From<std::string>({ " k", "a=b", ";c", "[z" });
            std::string value = random.Chance(15) ? "" : random.FieldValue();
            trail += "[" + section + "] " + key + "=" + value + "\n";
            cached.WriteValue(section, key, value);
            literal.WriteValue(section, key, value);
            // Reading in between checks that the cached store already answers as if its pending
            // writes had been written and reread.
            if (random.Chance(20)) {
                std::string probeSection = random.SectionName();
                std::string probeKey = random.Key();
                ASSERT_EQ(cached.ReadValue(probeSection, probeKey, "<none>"),
                    literal.ReadValue(probeSection, probeKey, "<none>"))
                    << "round " << round << "\nfile:\n"
                    << original << "\nwrites:\n"
                    << trail;
            }
        }
        EXPECT_EQ(ReadBytes(cachedName), original) << "nothing written before UpdateFile";
        cached.UpdateFile();
        ASSERT_EQ(ReadBytes(cachedName), ReadBytes(literalName)) << "round " << round << "\nfile:\n"
                                                                 << original << "\nwrites:\n"
                                                                 << trail;
        ASSERT_EQ(cached.ToText(), literal.ToText()) << "round " << round;
        std::string folded = literal.ToText();
        for (auto& c : folded)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The line [project info="y]" ends in a quote and is read as a key with value y]. Written
        // back without its quotes it is [project info=y], which the next read takes for a header.
        if (folded.find("[project info=y]") != std::string::npos)
            ++conversions;
    }
    EXPECT_GT(conversions, 0) << "the generated files should include key lines that turn into headers";
}

namespace {

// The reading and writing rules in their plainest form: linear searches and
// a full rewrite and reread after every write, all in memory. An oracle
// for the store's own indexes and views.
class PlainIni {
public:
    explicit PlainIni(const std::string& text) { Read(text); }

    // The first section of that name decides: if it lacks the key the default is returned, and
    // later sections of the same name are not searched.
    std::string ReadValue(const std::string& section, const std::string& key, const std::string& defaultValue) const
    {
        for (const auto& s : FSections) {
            if (!Same(s.Name, section))
                continue;
            for (const auto& [k, v] : s.Entries) {
                if (Same(k, key))
                    return v;
            }
            return defaultValue;
        }
        return defaultValue;
    }

    void WriteValue(const std::string& section, const std::string& key, std::string value)
    {
        for (auto& c : value) {
            if (c == '\r' || c == '\n')
                c = ' ';
        }
        Section* found = nullptr;
        for (auto& s : FSections) {
            if (Same(s.Name, section)) {
                found = &s;
                break;
            }
        }
        // Only truly empty text removes a key. A value of blanks, or of a lone line break turned
        // into a blank, is stored and becomes empty at the reread.
        if (value.empty()) {
            if (found) {
                for (auto it = found->Entries.begin(); it != found->Entries.end(); ++it) {
                    if (Same(it->first, key)) {
                        found->Entries.erase(it);
                        break;
                    }
                }
            }
        } else {
            if (!found) {
                FSections.push_back({ section, false, {} });
                found = &FSections.back();
            }
            bool replaced = false;
            for (auto& entry : found->Entries) {
                if (Same(entry.first, key)) {
                    // Only the value changes, so the key keeps the spelling and position it had.
                    entry.second = value;
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                found->Entries.emplace_back(key, value);
        }
        // The round trip applies the reading rules to what was just stored. Writing key a=b with
        // value c gives the line a=b=c, which comes back as key a with value b=c. Text() builds
        // its own string first, so Read may clear the sections.
        Read(Text());
    }

    std::string Text() const
    {
        std::string text;
        for (std::size_t i = 0; i < FSections.size(); ++i) {
            const auto& s = FSections[i];
            // A header block's name is a whole comment line and is written without brackets.
            // Entries starting with ; are written as the key alone, so a value given to such a key
            // is lost.
            text += s.HeaderBlock ? s.Name : "[" + s.Name + "]";
            text += "\r\n";
            for (const auto& [k, v] : s.Entries)
                text += (!k.empty() && k[0] == ';' ? k : k + "=" + v) + "\r\n";
            // The empty line separates sections, so none follows the last one, and none follows
            // the header block.
            if (i + 1 < FSections.size() && !s.HeaderBlock)
                text += "\r\n";
        }
        return text;
    }

private:
    // Entries keep file order and duplicates. Comments are entries whose key is the comment line,
    // and lines without = have an empty key.
    struct Section {
        std::string Name;
        bool HeaderBlock;
        std::vector<std::pair<std::string, std::string>> Entries;
    };

    static std::string Trim(const std::string& text)
    {
        // The casts to unsigned char matter where char is signed: bytes above 127 would be
        // negative there and be trimmed as if they were blanks.
        std::size_t start = 0, end = text.size();
        while (start < end && static_cast<unsigned char>(text[start]) <= 32)
            ++start;
        while (end > start && static_cast<unsigned char>(text[end - 1]) <= 32)
            --end;
        return text.substr(start, end - start);
    }

    static bool Same(const std::string& a, const std::string& b)
    {
        // Folds A to Z only, so the result does not depend on the locale and other bytes must
        // match exactly.
        auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (fold(a[i]) != fold(b[i]))
                return false;
        }
        return true;
    }

    void Read(const std::string& text)
    {
        FSections.clear();
        std::vector<std::string> lines;
        std::string line;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                lines.push_back(line);
                line.clear();
                // Skips the LF of a CRLF pair, so the pair ends one line. A lone CR or LF ends one
                // too.
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
            } else {
                line += text[i];
            }
        }
        if (!line.empty())
            lines.push_back(line);
        for (const auto& raw : lines) {
            std::string l = Trim(raw);
            if (l.empty())
                continue;
            // A comment before any section opens the header block, and from then on FSections is
            // not empty, so a following line such as note=kept is stored in that block and not
            // dropped.
            if (l[0] == ';') {
                if (FSections.empty())
                    FSections.push_back({ l, true, {} });
                else
                    FSections.back().Entries.emplace_back(l, "");
            } else if (l[0] == '[' && l.back() == ']' && l.size() >= 2) {
                FSections.push_back({ l.substr(1, l.size() - 2), false, {} });
            } else if (!FSections.empty()) {
                auto equals = l.find('=');
                if (equals == std::string::npos) {
                    FSections.back().Entries.emplace_back("", l);
                } else {
                    // Trimming comes first, so quotes are found even with blanks around them,
                    // while blanks inside them survive. Two characters are needed, or a lone quote
                    // would count as both ends of a pair.
                    std::string value = Trim(l.substr(equals + 1));
                    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                        value = value.substr(1, value.size() - 2);
                    FSections.back().Entries.emplace_back(Trim(l.substr(0, equals)), value);
                }
            }
        }
    }

    std::vector<Section> FSections;
};

} // namespace

TEST(TIniFile, AgreesWithAPlainModelOfTheRulesOnGeneratedCases)
{
    test::ScratchDir dir;
    ASSERT_TRUE(dir.Valid());
    // The seed is fixed here too, so the round number in a message is enough to repeat a failure.
    test::RandomIni random(424242);
    const std::string name = dir.File("store.ini");
    for (int round = 0; round < test::GeneratedRounds(800); ++round) {
        const std::string original = random.File();
        WriteBytes(name, original);
        TIniFile ini(name);
        PlainIni model(original);
        // Comparing before any write separates a reading difference from one that a write causes.
        ASSERT_EQ(ini.ToText(), model.Text()) << "round " << round << " reading:\n" << original;
        int writes = random.Pick(12);
        for (int w = 0; w < writes; ++w) {
            std::string section = random.SectionName();
            std::string key = random.Chance(90) ? random.Key() : random.From<std::string>({ " k", "a=b", ";c", "[z" });
            std::string value = random.Chance(15) ? "" : random.FieldValue();
            ini.WriteValue(section, key, value);
            model.WriteValue(section, key, value);
            // Checked after each write, so the message names the first write at which store and
            // model part.
            ASSERT_EQ(ini.ToText(), model.Text()) << "round " << round << " after " << key << "=" << value;
            std::string probeSection = random.SectionName();
            std::string probeKey = random.Key();
            ASSERT_EQ(
                ini.ReadValue(probeSection, probeKey, "<none>"), model.ReadValue(probeSection, probeKey, "<none>"))
                << "round " << round;
        }
    }
}
