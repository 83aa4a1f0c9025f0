#pragma once

#include <string_view>

namespace dodediz {

// Writes all of `bytes` to the descriptor, as far as it can be written:
// a descriptor someone set non-blocking is waited for (poll) when full
// instead of losing the rest, an interrupted write goes on, and a pipe
// without a reader fails the write without raising SIGPIPE. Returns false
// when the descriptor failed (then an unknown part was written).
bool WriteFully(int fd, std::string_view bytes) noexcept;

// Whether the descriptor is a terminal (or on Windows a console).
bool IsTerminal(int fd) noexcept;

} // namespace dodediz
