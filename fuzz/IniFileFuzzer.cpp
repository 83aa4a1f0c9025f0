// Reads any bytes as an INI file and checks the store against a plain model
// of its reading and writing rules; then makes a few writes both through to
// the file and as cached updates, which must leave the same bytes.

#include "FuzzSupport.h"

#include "base/EDodedizError.h"
#include "job/TIniFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace dodediz;
using namespace dodediz::fuzz;

namespace {

struct TModelEntry {
    std::string Key;
    std::string Value;
};

struct TModelSection {
    std::string Name;
    // True only for the block of lines before any section, opened by a comment line. Name then
    // holds that whole first comment, semicolon included, and is written without brackets.
    bool HeaderBlock = false;
    std::vector<TModelEntry> Entries;
};

std::string_view Trim(std::string_view text)
{
    // Takes off blanks and all control bytes, NUL included. The cast matters where char is signed:
    // bytes from 0x80 up would be negative there and be trimmed as well.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

char Upper(char c)
{
    // Only ASCII letters change; bytes from 0x80 up must match exactly in SameName.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    }
    return true;
}

// The reading rules, line by line, the plainest way.
std::vector<TModelSection> ModelRead(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            // CR LF counts as one line end, while a CR or LF alone ends a line too: "a\r\nb\rc"
            // gives a, b and c.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // Keeps a last line that has no line end. Text that stops at a line end adds nothing here.
    if (start < text.size())
        lines.push_back(text.substr(start));

    std::vector<TModelSection> sections;
    for (std::string_view raw : lines) {
        std::string_view line = Trim(raw);
        if (line.empty())
            continue;
        if (line[0] == ';') {
            // Later comments become entries with the whole line as key and an empty value, so
            // ";a=b" is not split at its '='.
            if (sections.empty())
                sections.push_back({ std::string(line), true, {} });
            else
                sections.back().Entries.push_back({ std::string(line), "" });
        } else if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.push_back({ std::string(line.substr(1, line.size() - 2)), false, {} });
        } else if (!sections.empty()) {
            // A line that is neither comment nor section is dropped while no section or header
            // block is open. After a header block it becomes one of that block's entries.
            auto equals = line.find('=');
            if (equals == std::string_view::npos) {
                // Without '=' the line is a value with an empty key, so ModelText writes "abc"
                // back as "=abc".
                sections.back().Entries.push_back({ "", std::string(line) });
            } else {
                std::string_view value = Trim(line.substr(equals + 1));
                // One pair of quotes comes off after trimming, and what was inside is not trimmed
                // again: a value of "  v  " in quotes keeps its blanks. The size test keeps a
                // single quote character as it is.
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                sections.back().Entries.push_back({ std::string(Trim(line.substr(0, equals))), std::string(value) });
            }
        }
    }
    return sections;
}

std::string ModelText(const std::vector<TModelSection>& sections)
{
    std::string text;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const auto& section = sections[s];
        text += section.HeaderBlock ? section.Name : "[" + section.Name + "]";
        text += "\r\n";
        for (const auto& entry : section.Entries) {
            if (!entry.Key.empty() && entry.Key[0] == ';')
                text += entry.Key;
            else
                text += entry.Key + "=" + entry.Value;
            text += "\r\n";
        }
        // A blank line separates sections, but none follows the header block or the last section.
        // A header ";a" before section s with k=v gives ";a", "[s]", "k=v", each ended by CR LF.
        if (s + 1 < sections.size() && !section.HeaderBlock)
            text += "\r\n";
    }
    return text;
}

// Null means the key is absent, which differs from a pointer to an empty value. The pointer leads
// into sections and holds only while that vector is unchanged.
const std::string* ModelLookup(const std::vector<TModelSection>& sections, std::string_view name, std::string_view key)
{
    for (const auto& section : sections) {
        if (!SameName(section.Name, name))
            continue;
        for (const auto& entry : section.Entries) {
            if (SameName(entry.Key, key))
                return &entry.Value;
        }
        return nullptr; // only the first section of a name counts
    }
    return nullptr;
}

std::string FlipCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return text;
}

constexpr std::string_view Missing = "\x01missing";

void CheckReading(const std::string& fileName, std::string_view text)
{
    const TIniFile ini(fileName);
    const auto model = ModelRead(text);
    const std::string written = ini.ToText();
    FUZZ_CHECK(written == ModelText(model), "ToText follows the writing rules",
        "store: " + Visible(written) + "\nmodel: " + Visible(ModelText(model)));

    // Every key of every section, as written and in the other letter case,
    // and a few that are not there.
    std::size_t lookups = 0;
    for (const auto& section : model) {
        for (const auto& entry : section.Entries) {
            // Each entry costs six lookups, and each of those scans the model, so large inputs
            // stop after 200 entries. The return also skips the missing-section check below.
            if (++lookups > 200)
                return;
            for (const std::string& name : { section.Name, FlipCase(section.Name) }) {
                // The key with "x" added may happen to exist in the input, so the expected result
                // is asked of the model here too.
                for (const std::string& key : { entry.Key, FlipCase(entry.Key), entry.Key + "x" }) {
                    const std::string* expected = ModelLookup(model, name, key);
                    const std::string got = ini.ReadValue(name, key, Missing);
                    FUZZ_CHECK(got == (expected ? *expected : std::string(Missing)), "ReadValue finds the first match",
                        "section " + Visible(name) + " key " + Visible(key) + ": " + Visible(got));
                }
            }
        }
    }
    FUZZ_CHECK(ini.ReadValue("no such section\x02", "k", Missing) == Missing, "missing section gives the default");
}

// Writes chosen by the input, made through to one file and cached on a
// copy: the two files must end byte for byte alike.
void CheckWrites(FuzzedDataProvider& input, const std::string& text, const std::vector<std::string>& values)
{
    // The model describes the text before any write and is not updated. It only supplies section
    // and key names that the file already has.
    const auto model = ModelRead(text);
    const int count = input.ConsumeIntegralInRange<int>(0, 8);
    // Input that has run out yields 0, so very short inputs end here. Leaving early also matters
    // for the line-end check at the end: a file not rewritten keeps the input's own line ends.
    if (count == 0)
        return;

    const std::string through = ScratchFile("through.ini");
    const std::string cached = ScratchFile("cached.ini");
    WriteWholeFile(through, text);
    WriteWholeFile(cached, text);
    TIniFile a(through);
    TIniFile b(cached);
    b.SetCacheUpdates(true);

    // Text put before and after a value, so that writes meet quotes, outer blanks and brackets
    // that reading treats specially.
    static const char* const wrappers[][2]
        = { { "", "" }, { "\"", "\"" }, { " ", " " }, { "\"\"", "\"\"" }, { "\" ", " \"" }, { "[", "]" } };
    for (int i = 0; i < count; ++i) {
        std::string section = "Project Info";
        std::string key = "TotalItems";
        const auto sectionPick = input.ConsumeIntegral<std::uint8_t>();
        const auto keyPick = input.ConsumeIntegral<std::uint8_t>();
        const auto valuePick = input.ConsumeIntegral<std::uint8_t>();
        // With a non-empty model, picks not divisible by 4 take one of its sections. Of the rest,
        // 12 leaves 4 when divided by 8 and goes to a "Product" section, while 16 keeps "Project
        // Info" and "TotalItems".
        if (!model.empty() && sectionPick % 4 != 0) {
            const auto& s = model[sectionPick % model.size()];
            section = s.Name;
            // The entry picked may be a comment or a line without '=', so keys starting with ';'
            // and empty keys are written as well.
            if (!s.Entries.empty() && keyPick % 4 != 0)
                key = s.Entries[keyPick % s.Entries.size()].Key;
            else
                key = "Key" + std::to_string(keyPick % 3);
        } else if (sectionPick % 8 == 4) {
            section = "Product " + std::to_string(keyPick % 3);
            key = keyPick % 2 ? "Name" : "Amount";
        }
        std::string value;
        if (!values.empty() && valuePick % 8 != 0) {
            // A multiple of 8 leaves the value empty. Otherwise one byte picks both parts: 17
            // takes wrapper 17 / 8 = 2, the blanks, and with three values the one at 17 % 3 = 2.
            const auto& wrap = wrappers[(valuePick / 8) % std::size(wrappers)];
            value = wrap[0] + values[valuePick % values.size()] + wrap[1];
        }

        // Each store has its own try block, so a failure in the first doesn't keep the second from
        // getting the same write.
        std::string errorA;
        std::string errorB;
        try {
            a.WriteValue(section, key, value);
        } catch (const EDodedizError& e) {
            errorA = e.what();
        }
        try {
            b.WriteValue(section, key, value);
        } catch (const EDodedizError& e) {
            errorB = e.what();
        }
        FUZZ_CHECK(errorA.empty() && errorB.empty(), "writes to a scratch file succeed", errorA + " / " + errorB);
        // Compared after each write and not just at the end, so a report names the write that made
        // the stores differ.
        FUZZ_CHECK(a.ToText() == b.ToText(), "cached store shows what write-through shows",
            "after " + Visible(section) + " " + Visible(key) + "=" + Visible(value)
                + "\nthrough: " + Visible(a.ToText()) + "\ncached: " + Visible(b.ToText()));
        for (const auto& s : model) {
            for (const auto& e : s.Entries) {
                FUZZ_CHECK(a.ReadValue(s.Name, e.Key, Missing) == b.ReadValue(s.Name, e.Key, Missing),
                    "cached store reads what write-through reads", Visible(s.Name) + " " + Visible(e.Key));
            }
        }
    }
    // The cached store has to be flushed before the files are read, or cached.ini would lack its
    // pending writes.
    b.UpdateFile();
    const std::string bytesA = ReadWholeFile(through);
    const std::string bytesB = ReadWholeFile(cached);
    FUZZ_CHECK(bytesA == bytesB, "cached updates write the bytes write-through leaves",
        "through: " + Visible(bytesA) + "\ncached: " + Visible(bytesB));

    // What a rewrite leaves has CR LF line ends only.
    for (std::size_t i = 0; i < bytesA.size(); ++i) {
        if (bytesA[i] == '\r')
            FUZZ_CHECK(i + 1 < bytesA.size() && bytesA[i + 1] == '\n', "CR only before LF", Visible(bytesA));
        if (bytesA[i] == '\n')
            FUZZ_CHECK(i > 0 && bytesA[i - 1] == '\r', "LF only after CR", Visible(bytesA));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Returning -1 tells libFuzzer to keep the input out of its corpus.
    if (size > 64 * 1024)
        return -1;
    // The whole input is the file.
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The file must be written before CheckReading, which opens it by name. The same name is used
    // for each input, so the file is replaced every run.
    const std::string fileName = ScratchFile("read.ini");
    WriteWholeFile(fileName, text);
    CheckReading(fileName, text);

    // The same bytes also choose a few writes over that file: values from
    // the front of the input, the sections, keys and wrappers from its back.
    FuzzedDataProvider input(data, size);
    // The values are taken before CheckWrites draws its picks from the same provider. Changing
    // this order would change what saved inputs do.
    std::vector<std::string> values;
    const int valueCount = input.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < valueCount; ++i)
        values.push_back(input.ConsumeRandomLengthString(24));
    CheckWrites(input, text, values);
    return 0;
}
