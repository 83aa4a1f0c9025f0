#pragma once

#include <array>
#include <streambuf>

namespace dodediz::batch {

// A stream buffer that writes to a descriptor with WriteFully, so a
// standard error that whoever started us made non-blocking loses nothing.
// What is written collects here and goes out when the buffer is full and
// at each flush.
class TDescriptorBuffer : public std::streambuf {
public:
    explicit TDescriptorBuffer(int fd);
    ~TDescriptorBuffer() override;
    TDescriptorBuffer(const TDescriptorBuffer&) = delete;
    TDescriptorBuffer& operator=(const TDescriptorBuffer&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize size) override;
    int sync() override;

private:
    bool Drain();

    int FFd;
    bool FFailed = false;
    std::array<char, 16384> FBuffer {};
};

} // namespace dodediz::batch
