#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dodediz {

// The environment of a program we start, as posix_spawn takes it: ours,
// which holds no variable HardenProcess took, never with the key's
// passphrase (KeyPassphraseVariable) but for a program that needs it (the
// batch interpreter, the encryption tool), which gets the value the
// process holds. The passphrase's text is wiped when the object goes.
class TChildEnvironment {
public:
    explicit TChildEnvironment(bool withPassphrase);
    ~TChildEnvironment();
    TChildEnvironment(const TChildEnvironment&) = delete;
    TChildEnvironment& operator=(const TChildEnvironment&) = delete;

    // Takes `name` out, then with a value puts it in with that value.
    void Remove(std::string_view name);
    void Set(std::string_view name, std::string_view value);

    // The block for posix_spawn; valid until the next change.
    char** Block();

private:
    std::vector<std::string> FEntries;
    std::string FPassphrase; // "NAME=value", or empty
    std::vector<char*> FBlock;
};

} // namespace dodediz
