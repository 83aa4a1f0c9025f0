#pragma once

// Random hand-edited INI texts and values for the generated-case tests of
// the store and the job file.

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace dodediz::test {

class RandomIni {
public:
    explicit RandomIni(unsigned seed)
        : FRandom(seed)
    {
    }

    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(FRandom); }
    bool Chance(int percent) { return Pick(100) < percent; }
    template<class T> const T& From(const std::vector<T>& items)
    {
        return items[static_cast<std::size_t>(Pick(static_cast<int>(items.size())))];
    }

    // Characters that the store trims (codes 0 to 32), never a line break.
    std::string Blanks()
    {
        static const std::vector<std::string> blanks { "", "", "", " ", "  ", "\t", " \t ", std::string(1, '\0'),
            "\x01 " };
        return From(blanks);
    }

    // Random ASCII letter case, so lookups must ignore it.
    std::string OddCase(std::string text)
    {
        for (auto& c : text) {
            if (Chance(30) && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
            else if (Chance(30) && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        }
        return text;
    }

    std::string Quoted(std::string inner, int depth)
    {
        for (int i = 0; i < depth; ++i)
            inner = "\"" + (Chance(30) ? Blanks() : "") + inner + (Chance(30) ? Blanks() : "") + "\"";
        return inner;
    }

    // A value as a person might type it into the file or a field: quotes
    // nested to any depth, blanks inside and around, characters with
    // meaning elsewhere in the file, non-ASCII bytes. No line breaks.
    std::string Value()
    {
        static const std::vector<std::string> cores { "", "a", "x y", "Blue mug", "19.95", "-1", "0", "TRUE", "eur",
            "a=b", ";c", "[s]", "y]", "]", "\"", "'a'", "x\"", "\"x", "\xC9t\xE9", "%s", "C:\\dir\\", "\\",
            "http://example.com/ok?a=1&b=2" };
        std::string core = From(cores);
        switch (Pick(4)) {
        case 0:
            return core;
        case 1:
            return Blanks() + core + Blanks();
        default:
            return Blanks() + Quoted(core, Pick(4)) + Blanks();
        }
    }

    // A value typed into a window field: may also hold line breaks.
    std::string FieldValue()
    {
        std::string value = Value();
        if (Chance(10))
            value.insert(static_cast<std::size_t>(Pick(static_cast<int>(value.size()) + 1)), From(LineBreaks()));
        return value;
    }

    std::string SectionName()
    {
        static const std::vector<std::string> names { "Project Info", "Product 0", "Product 1", "Product 2",
            "Product 3", "Product 4", "Product 10", " Product 0 ", "Product  1", "Other", "", "a]b", ";x", "x=y" };
        return OddCase(From(names));
    }

    std::string Key()
    {
        static const std::vector<std::string> keys { "TotalItems", "PayPalUsername", "cert_id", "Location", "shipping",
            "Currency", "ReturnUrl", "CancelUrl", "Name", "Id", "Amount", "Other", "", "[x", "[Product 1", "k;",
            "x y" };
        return OddCase(From(keys));
    }

    std::string Line()
    {
        switch (Pick(12)) {
        case 0:
        case 1:
            return Blanks() + "[" + SectionName() + "]" + Blanks();
        case 2:
            return Blanks() + ";" + Value();
        case 3:
            return Blanks() + From(std::vector<std::string> { "hello", "[open", "x]", "\"q\"", "a b" }) + Blanks();
        case 4:
            return Blanks();
        case 5:
            return "[" + OddCase(Chance(50) ? "Project Info" : "x") + "=" + Quoted("y]", 1 + Pick(3)) + Blanks();
        default:
            return Blanks() + Key() + Blanks() + "=" + Value();
        }
    }

    static const std::vector<std::string>& LineBreaks()
    {
        static const std::vector<std::string> breaks { "\r\n", "\n", "\r" };
        return breaks;
    }

    // A whole file: a byte-order mark sometimes, any line ends, a last
    // line with or without its end.
    std::string File()
    {
        std::string text = Chance(10) ? "\xEF\xBB\xBF" : "";
        int lines = Pick(25);
        for (int i = 0; i < lines; ++i) {
            text += Line();
            if (i + 1 < lines || Chance(70))
                text += From(LineBreaks());
        }
        return text;
    }

private:
    std::mt19937 FRandom;
};

// How many rounds of generated cases a test runs: under Wine each replaced
// file costs a hundred times what it costs on a memory file system, so a
// tenth of them there.
constexpr int GeneratedRounds(int rounds)
{
#ifdef _WIN32
    return rounds / 10;
#else
    return rounds;
#endif
}

// A folder for tests that write many files: on a memory file system when
// the machine has one, since every replacement is flushed to the disk.
class ScratchDir {
public:
    ScratchDir()
    {
        const std::filesystem::path base = Base();
        std::error_code error;
        std::random_device random;
        for (int attempt = 0; attempt < 100 && FPath.empty(); ++attempt) {
            auto candidate = base / ("dodediz-scratch-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate, error))
                FPath = candidate;
        }
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool Valid() const { return !FPath.empty(); }
    std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
    static std::filesystem::path Base()
    {
#ifndef _WIN32
        std::error_code error;
        if (std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0)
            return "/dev/shm";
#endif
        return std::filesystem::temp_directory_path();
    }

    std::filesystem::path FPath;
};

} // namespace dodediz::test
