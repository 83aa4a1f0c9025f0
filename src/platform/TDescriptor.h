#pragma once

namespace dodediz {

// Owns an open file descriptor: it is closed with the object unless it was
// released first.
class TDescriptor {
public:
    TDescriptor() = default;
    explicit TDescriptor(int fd)
        : FFd(fd)
    {
    }
    ~TDescriptor();
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    TDescriptor(TDescriptor&& other) noexcept;
    TDescriptor& operator=(TDescriptor&& other) noexcept;

    // The descriptor, or -1 when none is held.
    int Get() const { return FFd; }
    bool IsOpen() const { return FFd >= 0; }
    // Gives the descriptor up without closing it.
    int Release();
    // Closes the one held, then holds `fd`.
    void Reset(int fd = -1);
    // Closes it now, for a caller that must know whether the close failed
    // (a file system may report a failed write only then): 0, or the
    // error number. Holds none afterwards either way.
    int Close();

private:
    int FFd = -1;
};

} // namespace dodediz
