#pragma once

#include <stdexcept>
#include <string>

namespace dodediz {

// The one error type of the program. Its message is the exact text that the
// error display shows to the user ("List index (3) out of bounds").
class EDodedizError : public std::runtime_error {
public:
    explicit EDodedizError(const std::string& message);

    // The whole message; what() stops at a NUL byte that a value from a
    // file may bring into it.
    const std::string& Message() const { return FMessage; }

    // Builds a message from a printf-style format with one %s or %d.
    static EDodedizError Format(const char* format, const std::string& arg);
    static EDodedizError Format(const char* format, long long arg);

private:
    std::string FMessage;
};

} // namespace dodediz
