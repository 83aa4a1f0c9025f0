#include "job/TIniFile.h"

#include "job/EDodedizError.h"
#include "platform/TSafeFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dodediz {

namespace {

constexpr std::string_view LineEnd = "\r\n";

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

char Fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

std::string_view TrimLeft(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    return text.substr(start);
}

std::string_view TrimRight(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return text.substr(0, end);
}

std::string_view Trim(std::string_view text)
{
    return TrimRight(TrimLeft(text));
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
    return Unquote(Trim(value));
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
    return !IsBlank(key.front()) && !IsBlank(key.back()) && key.front() != ';' && key.front() != '['
        && key.find('=') == std::string_view::npos;
}

bool IsComment(std::string_view key)
{
    return !key.empty() && key.front() == ';';
}

std::string WithoutLineBreaks(std::string_view text)
{
    std::string result(text);
    for (auto& c : result) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return result;
}

bool SameKey(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    }
    return true;
}

// Reads the whole file. False when there is no file of that name (a folder
// counts as none); errno-style failure otherwise.
bool ReadWholeFile(const std::string& fileName, std::string& text, int& error)
{
    error = 0;
    int fd = open(fileName.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        error = errno;
        return true;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        close(fd);
        return false;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
    } else {
        text.reserve(static_cast<std::size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = errno;
                break;
            }
            if (got == 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    return true;
}

} // namespace

std::size_t TIniFile::TFoldHash::operator()(std::string_view text) const
{
    std::size_t hash = 14695981039346656037ull;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(Fold(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

bool TIniFile::TFoldEqual::operator()(std::string_view a, std::string_view b) const
{
    return SameKey(a, b);
}

TIniFile::TIniFile(std::string fileName)
    : FFileName(std::move(fileName))
{
    std::string text;
    int error = 0;
    if (ReadWholeFile(FFileName, text, error)) {
        if (error != 0)
            throw EDodedizError::Format("Unable to open file \"%s\"", FFileName);
        Parse(text);
    }
}

TIniFile::~TIniFile() = default;

void TIniFile::Parse(std::string_view text)
{
    FSections.clear();
    FSectionIndex.clear();
    TSection* current = nullptr;
    auto addSection = [&](std::string_view name, bool headerBlock) {
        FSections.push_back(TSection { std::string(name), headerBlock, {} });
        FSectionIndex.try_emplace(std::string(name), FSections.size() - 1);
        current = &FSections.back();
    };

    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos)
            pos = text.size();
        else
            pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);

        line = Trim(line);
        if (line.empty())
            continue;
        if (line.front() == ';') {
            if (current == nullptr)
                addSection(line, true);
            else
                current->Entries.push_back(TEntry { std::string(line), {}, FRereads });
            continue;
        }
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            addSection(line.substr(1, line.size() - 2), false);
            continue;
        }
        if (current == nullptr)
            continue;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            current->Entries.push_back(TEntry { {}, std::string(line), FRereads });
        } else {
            current->Entries.push_back(TEntry { std::string(Trim(line.substr(0, equals))),
                std::string(Unquote(Trim(line.substr(equals + 1)))), FRereads });
        }
    }
    ScheduleConversions();
}

void TIniFile::ScheduleConversions()
{
    FNextConversion = UINT64_MAX;
    for (const auto& section : FSections) {
        for (const auto& entry : section.Entries) {
            if (entry.Key.empty() || entry.Key.front() != '[')
                continue;
            std::int64_t rereads = RereadsBeforeHeader(ValueAt(entry, FRereads));
            if (rereads >= 0)
                FNextConversion = std::min<std::uint64_t>(FNextConversion, FRereads + 1 + rereads);
        }
    }
}

std::string_view TIniFile::ValueAt(const TEntry& entry, std::uint32_t rereads) const
{
    return Reread(entry.Value, rereads - entry.Generation);
}

std::string TIniFile::TextAt(std::uint32_t rereads) const
{
    std::size_t size = 0;
    for (const auto& section : FSections) {
        size += section.Name.size() + 6;
        for (const auto& entry : section.Entries)
            size += entry.Key.size() + entry.Value.size() + 3;
    }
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
        for (const auto& entry : section.Entries) {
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

const TIniFile::TSection* TIniFile::FindSection(std::string_view name) const
{
    auto found = FSectionIndex.find(name);
    return found == FSectionIndex.end() ? nullptr : &FSections[found->second];
}

TIniFile::TSection* TIniFile::FindSection(std::string_view name)
{
    auto found = FSectionIndex.find(name);
    return found == FSectionIndex.end() ? nullptr : &FSections[found->second];
}

std::string TIniFile::ReadValue(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    if (const TSection* found = FindSection(section)) {
        for (const auto& entry : found->Entries) {
            if (SameKey(entry.Key, key))
                return std::string(ValueAt(entry, FRereads));
        }
    }
    return std::string(defaultValue);
}

void TIniFile::ChangeStore(const std::string& section, const std::string& key, const std::string& value)
{
    TSection* found = FindSection(section);
    if (value.empty()) {
        if (found == nullptr)
            return;
        for (auto it = found->Entries.begin(); it != found->Entries.end(); ++it) {
            if (SameKey(it->Key, key)) {
                found->Entries.erase(it);
                return;
            }
        }
        return;
    }
    if (found == nullptr) {
        FSections.push_back(TSection { section, false, {} });
        FSectionIndex.try_emplace(section, FSections.size() - 1);
        found = &FSections.back();
    }
    for (auto& entry : found->Entries) {
        if (SameKey(entry.Key, key)) {
            entry.Value = value;
            entry.Generation = FRereads;
            return;
        }
    }
    found->Entries.push_back(TEntry { key, value, FRereads });
}

void TIniFile::WriteValue(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string cleanSection = WithoutLineBreaks(section);
    const std::string cleanKey = WithoutLineBreaks(key);
    const std::string cleanValue = WithoutLineBreaks(value);

    if (FCacheUpdates && !FPendingFile)
        OpenPendingFile();

    ChangeStore(cleanSection, cleanKey, cleanValue);

    if (!FCacheUpdates) {
        std::string text = TextAt(FRereads);
        WriteFile(text);
        Parse(text);
        return;
    }

    FDirty = true;
    // A reread changes nothing but values (each one trimmed and unquoted
    // once), which ValueAt applies when asked, unless a key line turns into
    // a section header or a key of unusual form was written: then the
    // rewrite and the reread are replayed in memory.
    if (!IsStableKey(cleanKey) || FNextConversion == std::uint64_t { FRereads } + 1) {
        FLastText = TextAt(FRereads);
        ++FRereads;
        Parse(FLastText);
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
            file->Write(FLastText);
        else
            file->Write(TextAt(FRereads - 1));
        file->Commit();
    } catch (const EFileWriteError&) {
        RaiseWriteError(std::current_exception());
    }
    FDirty = false;
    FLastText.clear();
}

void TIniFile::OpenPendingFile()
{
    auto file = std::make_unique<TSafeFile>(FFileName);
    try {
        file->Open();
    } catch (const EFileWriteError&) {
        RaiseWriteError(std::current_exception());
    }
    FPendingFile = std::move(file);
}

void TIniFile::WriteFile(const std::string& text)
{
    try {
        WriteFileAtomically(FFileName, text);
    } catch (const EFileWriteError&) {
        RaiseWriteError(std::current_exception());
    }
}

void TIniFile::RaiseWriteError(const std::exception_ptr& error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const EFileWriteError& e) {
        if (e.GetStage() == TFileWriteStage::Write)
            throw EDodedizError("Stream write error");
        throw EDodedizError::Format("Unable to create file \"%s\"", FFileName);
    }
}

} // namespace dodediz
