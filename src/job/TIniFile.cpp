#include "job/TIniFile.h"

#include "base/AsciiText.h"
#include "base/EDodedizError.h"
#include "platform/FileAccess.h"
#include "platform/FileErrorMessage.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace dodediz {

namespace {

constexpr std::string_view LineEnd = "\r\n";

std::uint64_t LoadWord(const char* at, std::size_t count)
{
    std::uint64_t word = 0;
    std::memcpy(&word, at, count);
    return word;
}

std::uint64_t Mix(std::uint64_t value)
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdull;
    value ^= value >> 33;
    return value;
}

// Equal names under ASCII case folding hash alike: setting bit 5 of every
// byte folds A-Z onto a-z (and a few other pairs, which equality then tells
// apart). Eight bytes at a time.
std::size_t FoldHash(std::string_view text)
{
    constexpr std::uint64_t FoldBits = 0x2020202020202020ull;
    std::uint64_t hash = text.size() * 0x9e3779b97f4a7c15ull;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8)
        hash = Mix(hash ^ (LoadWord(text.data() + i, 8) | FoldBits));
    if (i < text.size())
        hash = Mix(hash ^ (LoadWord(text.data() + i, text.size() - i) | FoldBits));
    return static_cast<std::size_t>(Mix(hash));
}

std::string_view TrimRight(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && IsBlankOrControl(text[end - 1]))
        --end;
    return text.substr(0, end);
}

std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// What one rewrite-and-reread does to the value of a key line: the line is
// trimmed, split after the key, and the value trimmed and unquoted once.
std::string_view Reread(std::string_view value)
{
    return Unquote(TrimBlanksAndControls(value));
}

// The value after `times` rewrite-and-rereads. Each reread that changes the
// value makes it shorter, so this stops after at most size/2 + 1 steps.
std::string_view Reread(std::string_view value, std::uint64_t times)
{
    for (std::uint64_t i = 0; i < times; ++i) {
        std::string_view next = Reread(value);
        if (next.size() == value.size())
            break;
        value = next;
    }
    return value;
}

// A key line "[...=...]" reads back as a section header. Only a key that
// begins with "[" can do that, once its trimmed value ends with "]"; this
// gives the number of rereads before the line is written that way, or -1.
std::int64_t RereadsBeforeHeader(std::string_view value)
{
    for (std::int64_t rereads = 0;; ++rereads) {
        std::string_view trimmed = TrimRight(value);
        if (!trimmed.empty() && trimmed.back() == ']')
            return rereads;
        std::string_view next = Reread(value);
        if (next.size() == value.size())
            return -1;
        value = next;
    }
}

// A key that every rewrite-and-reread gives back unchanged, on a line that
// stays a key line: no blanks at its ends, no "=", not a comment, not able
// to form a section header.
bool IsStableKey(std::string_view key)
{
    if (key.empty())
        return true;
    return !IsBlankOrControl(key.front()) && !IsBlankOrControl(key.back()) && key.front() != ';' && key.front() != '['
        && key.find('=') == std::string_view::npos;
}

bool IsComment(std::string_view key)
{
    return !key.empty() && key.front() == ';';
}

// Where the line that starts at `pos` ends: the first CR or LF, or the end.
std::size_t LineEndFrom(std::string_view text, std::size_t pos)
{
    const char* data = text.data();
    const std::size_t size = text.size();
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: a byte equal to CR or LF turns into a zero
        // byte after the xor, and the lowest zero byte is the first one.
        constexpr std::uint64_t Ones = 0x0101010101010101ull;
        constexpr std::uint64_t Highs = 0x8080808080808080ull;
        for (; pos + 8 <= size; pos += 8) {
            const std::uint64_t word = LoadWord(data + pos, 8);
            const std::uint64_t cr = word ^ (Ones * '\r');
            const std::uint64_t lf = word ^ (Ones * '\n');
            const std::uint64_t found = ((cr - Ones) & ~cr & Highs) | ((lf - Ones) & ~lf & Highs);
            if (found != 0)
                return pos + static_cast<std::size_t>(std::countr_zero(found) / 8);
        }
    }
    while (pos < size && data[pos] != '\r' && data[pos] != '\n')
        ++pos;
    return pos;
}

// The text with CR and LF turned into blanks; `buffer` holds the copy when
// one is needed.
std::string_view WithoutLineBreaks(std::string_view text, std::string& buffer)
{
    if (LineEndFrom(text, 0) == text.size())
        return text;
    buffer.assign(text);
    for (auto& c : buffer) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return buffer;
}

// Names and keys mostly match in the very same case: that is checked first.
bool SameKey(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && (a == b || SameIgnoringAsciiCase(a, b));
}

} // namespace

std::string_view TIniFile::TArena::Copy(std::string_view text)
{
    constexpr std::size_t BlockSize = std::size_t { 64 } * 1024;
    if (text.empty())
        return {};
    if (FBlocks.empty() || FSize - FUsed < text.size()) {
        FSize = std::max(BlockSize, text.size());
        FBlocks.push_back(std::make_unique<char[]>(FSize));
        FUsed = 0;
    }
    char* at = FBlocks.back().get() + FUsed;
    std::copy(text.begin(), text.end(), at);
    FUsed += text.size();
    return { at, text.size() };
}

void TIniFile::TArena::Clear()
{
    FBlocks.clear();
    FUsed = 0;
    FSize = 0;
}

TIniFile::TIniFile(std::string fileName)
    : FFileName(std::move(fileName))
{
    std::string text;
    try {
        text = ReadWholeFile(FFileName);
    } catch (const EFileError& e) {
        // No file of that name (a folder counts as none) gives an empty store.
        const int error = e.GetSystemError();
        if (e.GetStage() != TFileStage::Open || (error != ENOENT && error != ENOTDIR && error != EISDIR))
            throw FileErrorMessage(e);
    }
    Parse(std::move(text));
}

TIniFile::~TIniFile() = default;

std::uint32_t TIniFile::FindSection(std::string_view name) const
{
    if (FSectionTable.empty())
        return None;
    if (FLastFound != None) {
        if (SameKey(FSections[FLastFound].Name, name))
            return FLastFound;
        const std::uint32_t next = FLastFound + 1;
        if (next < FSections.size() && FSections[next].FirstOfName && SameKey(FSections[next].Name, name)) {
            FLastFound = next;
            return next;
        }
    }
    const std::size_t hash = FoldHash(name);
    const std::size_t mask = FSectionTable.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        std::uint32_t held = FSectionTable[slot];
        if (held == 0)
            return None;
        const TSection& section = FSections[held - 1];
        if (section.Hash == hash && SameKey(section.Name, name)) {
            FLastFound = held - 1;
            return held - 1;
        }
    }
}

void TIniFile::IndexSection(std::uint32_t index)
{
    TSection& section = FSections[index];
    const std::size_t mask = FSectionTable.size() - 1;
    for (std::size_t slot = section.Hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t held = FSectionTable[slot];
        if (held == 0) {
            FSectionTable[slot] = index + 1;
            section.FirstOfName = true;
            return;
        }
        if (FSections[held - 1].Hash == section.Hash && SameKey(FSections[held - 1].Name, section.Name))
            return; // an earlier section of that name stays the one found
    }
}

void TIniFile::RebuildSectionTable()
{
    // At most a quarter full after a rebuild, at most half full before the next.
    std::size_t size = 16;
    while (size < 4 * FSections.size())
        size *= 2;
    FSectionTable.assign(size, 0);
    for (std::uint32_t i = 0; i < FSections.size(); ++i) {
        FSections[i].FirstOfName = false;
        IndexSection(i);
    }
}

std::uint32_t TIniFile::AddSection(std::string_view name, bool headerBlock)
{
    const std::uint32_t index = static_cast<std::uint32_t>(FSections.size());
    FSections.push_back(TSection { name, FoldHash(name), None, None, headerBlock, false });
    if (FSectionTable.size() < 2 * FSections.size())
        RebuildSectionTable();
    else
        IndexSection(index);
    return index;
}

void TIniFile::AddEntry(std::uint32_t section, std::string_view key, std::string_view value)
{
    const std::uint32_t index = static_cast<std::uint32_t>(FEntries.size());
    FEntries.push_back(TEntry { key, value, FRereads, None });
    TSection& owner = FSections[section];
    if (owner.Last == None)
        owner.First = index;
    else
        FEntries[owner.Last].Next = index;
    owner.Last = index;
}

void TIniFile::Parse(std::string text)
{
    // Everything points into the new text from here on.
    FText = std::move(text);
    FArena.Clear();
    FSections.clear();
    FEntries.clear();
    FSectionTable.clear();
    FLastFound = None;
    std::uint32_t current = None;

    const std::string_view all = FText;
    // A job file's lines are some 20 bytes long: room for that many entries
    // saves moving them while the file is read.
    FEntries.reserve(all.size() / 16 + 1);
    FSections.reserve(all.size() / 64 + 1);
    FNextConversion = UINT64_MAX;
    auto addSection = [&](std::string_view name, bool headerBlock) {
        FSections.push_back(TSection { name, FoldHash(name), None, None, headerBlock, false });
        return static_cast<std::uint32_t>(FSections.size() - 1);
    };
    std::size_t pos = 0;
    while (pos < all.size()) {
        const std::size_t end = LineEndFrom(all, pos);
        std::string_view line = TrimBlanksAndControls(all.substr(pos, end - pos));
        pos = end + ((end + 1 < all.size() && all[end] == '\r' && all[end + 1] == '\n') ? 2 : 1);

        if (line.empty())
            continue;
        if (line.front() == ';') {
            if (current == None)
                current = addSection(line, true);
            else
                AddEntry(current, line, {});
            continue;
        }
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            current = addSection(line.substr(1, line.size() - 2), false);
            continue;
        }
        if (current == None)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            AddEntry(current, {}, line);
            continue;
        }
        const std::string_view key = TrimBlanksAndControls(line.substr(0, equals));
        const std::string_view value = Unquote(TrimBlanksAndControls(line.substr(equals + 1)));
        AddEntry(current, key, value);
        if (!key.empty() && key.front() == '[') {
            // Once enough rereads have stripped its value, this key line
            // reads back as a section header.
            const std::int64_t rereads = RereadsBeforeHeader(value);
            if (rereads >= 0)
                FNextConversion = std::min<std::uint64_t>(FNextConversion, FRereads + 1 + rereads);
        }
    }
    RebuildSectionTable();
}

std::string_view TIniFile::ValueAt(const TEntry& entry, std::uint32_t rereads) const
{
    return Reread(entry.Value, rereads - entry.Generation);
}

std::string TIniFile::TextAt(std::uint32_t rereads) const
{
    std::size_t size = 0;
    for (const auto& section : FSections)
        size += section.Name.size() + 6;
    for (const auto& entry : FEntries)
        size += entry.Key.size() + entry.Value.size() + 3;
    std::string text;
    text.reserve(size);
    for (std::size_t s = 0; s < FSections.size(); ++s) {
        const TSection& section = FSections[s];
        if (section.HeaderBlock) {
            text += section.Name;
        } else {
            text += '[';
            text += section.Name;
            text += ']';
        }
        text += LineEnd;
        for (std::uint32_t e = section.First; e != None; e = FEntries[e].Next) {
            const TEntry& entry = FEntries[e];
            text += entry.Key;
            if (!IsComment(entry.Key)) {
                text += '=';
                text += ValueAt(entry, rereads);
            }
            text += LineEnd;
        }
        if (s + 1 < FSections.size() && !section.HeaderBlock)
            text += LineEnd;
    }
    return text;
}

std::string TIniFile::ToText() const
{
    return TextAt(FRereads);
}

std::string TIniFile::ReadValue(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    const std::uint32_t found = FindSection(section);
    if (found != None) {
        for (std::uint32_t e = FSections[found].First; e != None; e = FEntries[e].Next) {
            if (SameKey(FEntries[e].Key, key))
                return std::string(ValueAt(FEntries[e], FRereads));
        }
    }
    return std::string(defaultValue);
}

void TIniFile::ChangeStore(std::string_view section, std::string_view key, std::string_view value)
{
    std::uint32_t found = FindSection(section);
    if (value.empty()) {
        if (found == None)
            return;
        std::uint32_t previous = None;
        for (std::uint32_t e = FSections[found].First; e != None; previous = e, e = FEntries[e].Next) {
            if (!SameKey(FEntries[e].Key, key))
                continue;
            TSection& owner = FSections[found];
            if (previous == None)
                owner.First = FEntries[e].Next;
            else
                FEntries[previous].Next = FEntries[e].Next;
            if (owner.Last == e)
                owner.Last = previous;
            return;
        }
        return;
    }
    if (found == None)
        found = AddSection(FArena.Copy(section), false);
    for (std::uint32_t e = FSections[found].First; e != None; e = FEntries[e].Next) {
        if (SameKey(FEntries[e].Key, key)) {
            FEntries[e].Value = FArena.Copy(value);
            FEntries[e].Generation = FRereads;
            return;
        }
    }
    AddEntry(found, FArena.Copy(key), FArena.Copy(value));
}

void TIniFile::WriteValue(std::string_view section, std::string_view key, std::string_view value)
{
    std::string sectionBuffer, keyBuffer, valueBuffer;
    const std::string_view cleanSection = WithoutLineBreaks(section, sectionBuffer);
    const std::string_view cleanKey = WithoutLineBreaks(key, keyBuffer);
    const std::string_view cleanValue = WithoutLineBreaks(value, valueBuffer);

    if (FCacheUpdates && !FPendingFile)
        OpenPendingFile();

    ChangeStore(cleanSection, cleanKey, cleanValue);

    if (!FCacheUpdates) {
        std::string text = TextAt(FRereads);
        WriteFile(text);
        Parse(std::move(text));
        return;
    }

    FDirty = true;
    // A reread changes nothing but values (each one trimmed and unquoted
    // once), which ValueAt applies when asked, unless a key line turns into
    // a section header or a key of unusual form was written: then the
    // rewrite and the reread are replayed in memory.
    if (!IsStableKey(cleanKey) || FNextConversion == std::uint64_t { FRereads } + 1) {
        std::string text = TextAt(FRereads);
        ++FRereads;
        Parse(std::move(text));
        FLastRewriteLiteral = true;
    } else {
        ++FRereads;
        FLastRewriteLiteral = false;
    }
}

void TIniFile::SetCacheUpdates(bool cacheUpdates)
{
    if (FCacheUpdates && !cacheUpdates)
        UpdateFile();
    FCacheUpdates = cacheUpdates;
}

void TIniFile::UpdateFile()
{
    if (!FDirty)
        return;
    if (!FPendingFile)
        OpenPendingFile();
    std::unique_ptr<TSafeFile> file = std::move(FPendingFile);
    try {
        // The bytes of the last rewrite: its values had been through one
        // reread fewer than the store has now.
        if (FLastRewriteLiteral)
            file->Write(FText);
        else
            file->Write(TextAt(FRereads - 1));
        file->Commit();
    } catch (const EFileError& e) {
        throw FileErrorMessage(e);
    }
    FDirty = false;
}

void TIniFile::OpenPendingFile()
{
    auto file = std::make_unique<TSafeFile>(FFileName);
    try {
        file->Open();
    } catch (const EFileError& e) {
        throw FileErrorMessage(e);
    }
    FPendingFile = std::move(file);
}

void TIniFile::WriteFile(const std::string& text)
{
    try {
        WriteFileAtomically(FFileName, text);
    } catch (const EFileError& e) {
        throw FileErrorMessage(e);
    }
}

} // namespace dodediz
