#pragma once

#include <cstddef>
#include <exception>
#include <string>

namespace dodediz {

// The one error type of the program. Its message is the exact text that the
// error display shows to the user ("List index (3) out of bounds").
class EDodedizError : public std::exception {
public:
    explicit EDodedizError(std::string message);

    // The whole message; what() stops at a NUL byte that a value from a
    // file may bring into it.
    const std::string& Message() const { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

    // A text inserted by Format is cut after this many bytes, and "..."
    // added: a value of megabytes from a job file would only cost time and
    // memory in a message that nobody reads that far.
    static constexpr std::size_t MaxInsertedText = 64 * 1024;

    // Builds a message from a printf-style format with one %s or %d.
    static EDodedizError Format(const char* format, const std::string& arg);
    static EDodedizError Format(const char* format, long long arg);

private:
    std::string FMessage;
};

} // namespace dodediz
