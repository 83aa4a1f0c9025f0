#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace dodediz {

// A fault seam for tests: while one lives, the file layer's writes on its
// thread go through as long as `room` bytes last, and then fail with
// `error` (a full disk by default), the way a real device would. Nothing in
// the programs makes one.
class TWriteFailure {
public:
    explicit TWriteFailure(std::uint64_t room = 0, int error = ENOSPC);
    ~TWriteFailure();
    TWriteFailure(const TWriteFailure&) = delete;
    TWriteFailure& operator=(const TWriteFailure&) = delete;

    // The one living on this thread, if any.
    static TWriteFailure* Active();

    // How many of `wanted` bytes may still be written.
    std::size_t Allowed(std::size_t wanted) const;
    // So many bytes were written.
    void Wrote(std::size_t count);
    int Error() const { return FError; }

private:
    TWriteFailure* FOuter;
    std::uint64_t FRoom;
    int FError;
};

} // namespace dodediz
