#pragma once

#include "base/SystemErrorText.h"
#include "platform/EFileError.h"

#include <cerrno>
#include <cstddef>
#include <string>

namespace dodediz {

// Reads an open file into `bytes`, sized first for the `size` it had when
// opened: straight into the text, so that a key's bytes are never copied
// into memory that is freed unwiped and a large job file is not copied
// twice. A file that grows meanwhile is read to its end; more than
// `maxSize` bytes fail, naming the file. `readUpTo(data, wanted)` returns
// how many bytes it read, fewer than wanted only at the end of the file.
template<class ReadUpTo>
void ReadToEnd(
    std::string& bytes, std::size_t size, std::size_t maxSize, const std::string& fileName, ReadUpTo readUpTo)
{
    auto tooLarge = [&fileName] { throw EFileError(TFileStage::Read, fileName, EFBIG, SystemErrorText(EFBIG)); };
    std::size_t used = 0;
    bytes.resize(size + 1);
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() > maxSize)
                tooLarge();
            bytes.resize(bytes.size() * 2);
        }
        const std::size_t wanted = bytes.size() - used;
        const std::size_t got = readUpTo(bytes.data() + used, wanted);
        used += got;
        if (got < wanted)
            break;
    }
    if (used > maxSize)
        tooLarge();
    bytes.resize(used);
}

} // namespace dodediz
