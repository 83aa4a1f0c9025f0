#include "TDescriptorBuffer.h"

#include "platform/DescriptorWrite.h"

#include <string_view>

namespace dodediz::batch {

TDescriptorBuffer::TDescriptorBuffer(int fd)
    : FFd(fd)
{
    setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
}

TDescriptorBuffer::~TDescriptorBuffer()
{
    Drain();
}

bool TDescriptorBuffer::Drain()
{
    const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
    if (!pending.empty() && !FFailed && !WriteFully(FFd, pending))
        FFailed = true;
    return !FFailed;
}

TDescriptorBuffer::int_type TDescriptorBuffer::overflow(int_type c)
{
    if (!Drain())
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize TDescriptorBuffer::xsputn(const char* text, std::streamsize size)
{
    const auto room = epptr() - pptr();
    if (size <= room) {
        traits_type::copy(pptr(), text, static_cast<std::size_t>(size));
        pbump(static_cast<int>(size));
        return size;
    }
    // Larger pieces go out at once, after what is waiting.
    if (!Drain() || !WriteFully(FFd, std::string_view(text, static_cast<std::size_t>(size)))) {
        FFailed = true;
        return 0;
    }
    return size;
}

int TDescriptorBuffer::sync()
{
    return Drain() ? 0 : -1;
}

} // namespace dodediz::batch
