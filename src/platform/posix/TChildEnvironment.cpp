/*
 * Builds the environment block for a program to be spawned, starting from a copy of ours. The
 * passphrase entry is kept apart from the others, in a single buffer that the destructor can wipe.
 * Block only gathers pointers into both, so it is called after the last Remove or Set.
 */
#include "platform/posix/TChildEnvironment.h"

#include "platform/ProcessHardening.h"

#include <optional>

#include <string.h>

extern char** environ;

namespace dodediz {

namespace {

bool Names(std::string_view entry, std::string_view name)
{
    // For the name "AB", "AB=1" matches and "ABC=1" does not; the size test keeps the index in
    // range.
    return entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=';
}

void Wipe(std::string& text)
{
    // Unlike a plain memset, this is not optimised away when the string is about to go.
    explicit_bzero(text.data(), text.size());
}

} // namespace

TChildEnvironment::TChildEnvironment(bool withPassphrase)
{
    for (char** entry = environ; *entry; ++entry) {
        if (!Names(*entry, KeyPassphraseVariable))
            FEntries.emplace_back(*entry);
    }
    if (!withPassphrase)
        return;
    std::optional<std::string> value = SecretVariable(KeyPassphraseVariable);
    if (!value)
        return;
    // Made at its full size at once: no shorter copy is left behind.
    FPassphrase.reserve(std::string_view(KeyPassphraseVariable).size() + 1 + value->size());
    FPassphrase.append(KeyPassphraseVariable).append("=").append(*value);
    Wipe(*value);
}

TChildEnvironment::~TChildEnvironment()
{
    Wipe(FPassphrase);
}

void TChildEnvironment::Remove(std::string_view name)
{
    std::erase_if(FEntries, [name](const std::string& entry) { return Names(entry, name); });
}

void TChildEnvironment::Set(std::string_view name, std::string_view value)
{
    Remove(name);
    FEntries.emplace_back(std::string(name).append("=").append(value));
}

char** TChildEnvironment::Block()
{
    FBlock.clear();
    for (std::string& entry : FEntries)
        FBlock.push_back(entry.data());
    if (!FPassphrase.empty())
        FBlock.push_back(FPassphrase.data());
    FBlock.push_back(nullptr);
    return FBlock.data();
}

} // namespace dodediz
