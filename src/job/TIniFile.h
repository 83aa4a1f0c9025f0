#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dodediz {

class TSafeFile;

// The INI store of the job file: named sections of key=value lines, read
// whole when the store is opened. Section names and keys are compared
// without regard to ASCII letter case; duplicates are kept and the first
// one counts.
//
// Write-through (the default): every WriteValue rewrites the whole file and
// then rebuilds the store from the text it wrote, as if the file were read
// again. Each rewrite trims every value and strips one pair of enclosing
// double quotes from it, so what a sequence of writes leaves depends on how
// many rewrites each value went through.
//
// Cached updates (SetCacheUpdates(true)): WriteValue changes only the store,
// and UpdateFile writes the file once, atomically, with exactly the bytes
// that the same writes in write-through mode would have left. The temporary
// file is created at the first write, where write-through would first
// rewrite the file, so a file that cannot be created fails at that point.
class TIniFile {
public:
    // Reads the file when it exists. A missing file or a folder gives an
    // empty store; a file that cannot be read fails with
    // "Unable to open file \"%s\"".
    explicit TIniFile(std::string fileName);
    // Never writes: cached updates not yet written are dropped.
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // The value of the first matching key of the first matching section,
    // also when it is empty; otherwise the default.
    std::string ReadValue(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    // A non-empty value replaces the first matching key in place (keeping
    // the key's letter case) or is appended, with its section when needed;
    // an empty value removes the key. CR and LF become blanks, so no value
    // can add lines to the file. Fails with "Unable to create file \"%s\""
    // or "Stream write error"; the file on disk then keeps its old bytes.
    void WriteValue(std::string_view section, std::string_view key, std::string_view value);

    // Turning cached updates off writes what is pending.
    void SetCacheUpdates(bool cacheUpdates);
    // Writes the pending cached updates, if any, in one atomic replacement.
    void UpdateFile();

    // The file's text as the store would write it now.
    std::string ToText() const;

private:
    static constexpr std::uint32_t None = UINT32_MAX;

    // Keys, values and names are views into the text last read (FText) or
    // into copies of what WriteValue was given (FArena): a store of 100,000
    // products makes no allocation per line.
    struct TEntry {
        std::string_view Key;
        std::string_view Value;
        // Rereads the store had gone through when Value was set; the value
        // as it stands has been through the rest of them since.
        std::uint32_t Generation = 0;
        std::uint32_t Next = None; // next entry of the same section
    };
    struct TSection {
        std::string_view Name;
        std::size_t Hash = 0;
        std::uint32_t First = None;
        std::uint32_t Last = None;
        bool HeaderBlock = false; // made from comment lines before the first section
        bool FirstOfName = false; // the section that a lookup of its name finds
    };

    // Copies of texts, at addresses that stay put until Clear.
    class TArena {
    public:
        std::string_view Copy(std::string_view text);
        void Clear();

    private:
        std::vector<std::unique_ptr<char[]>> FBlocks;
        std::size_t FUsed = 0;
        std::size_t FSize = 0;
    };

    void Parse(std::string text);
    std::string TextAt(std::uint32_t rereads) const;
    std::string_view ValueAt(const TEntry& entry, std::uint32_t rereads) const;
    std::uint32_t FindSection(std::string_view name) const;
    std::uint32_t AddSection(std::string_view name, bool headerBlock);
    void IndexSection(std::uint32_t index);
    void RebuildSectionTable();
    void AddEntry(std::uint32_t section, std::string_view key, std::string_view value);
    void ChangeStore(std::string_view section, std::string_view key, std::string_view value);
    void WriteFile(const std::string& text);
    void OpenPendingFile();

    std::string FFileName;
    std::string FText;
    TArena FArena;
    std::vector<TSection> FSections;
    std::vector<TEntry> FEntries;
    // Open addressing over section positions + 1; the first section of a
    // name is the one found.
    std::vector<std::uint32_t> FSectionTable;
    // The section found last: a job reads and writes a section's keys one
    // after the other, and its sections in file order.
    mutable std::uint32_t FLastFound = None;

    bool FCacheUpdates = false;
    // Cached updates: rereads that write-through would have made so far.
    std::uint32_t FRereads = 0;
    // The reread at which an entry first turns into a section header.
    std::uint64_t FNextConversion = UINT64_MAX;
    bool FDirty = false;
    // The last rewrite was replayed literally: FText holds its bytes.
    bool FLastRewriteLiteral = false;
    std::unique_ptr<TSafeFile> FPendingFile;
};

} // namespace dodediz
