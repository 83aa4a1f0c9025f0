#pragma once

// What the fuzzers share: a scratch folder in memory, whole-file reads and
// writes, and a check that stops the run on a broken property.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace dodediz::fuzz {

// A folder of this process under /dev/shm (or the temporary folder), made
// once and removed at exit, for the files an input turns into.
const std::string& ScratchFolder();
std::string ScratchFile(const char* name);

void WriteWholeFile(const std::string& fileName, std::string_view bytes);
std::string ReadWholeFile(const std::string& fileName);
bool FileExists(const std::string& fileName);

// Prints what broke and aborts, so libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const char* property, const std::string& detail = {});

// Checks a property; the description after it is built only on failure.
#define FUZZ_CHECK(holds, ...)                                                                                         \
    do {                                                                                                               \
        if (!(holds))                                                                                                  \
            ::dodediz::fuzz::Fail(__VA_ARGS__);                                                                        \
    } while (0)

// The bytes of a text with everything outside printable ASCII escaped, for
// failure reports.
std::string Visible(std::string_view text);

} // namespace dodediz::fuzz
