#include "platform/BatchProgress.h"

#include "platform/IShell.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace dodediz {

namespace {

// Longest count a record may hold; longer digits are output, not a record.
constexpr std::size_t MaxRecordDigits = 10;

} // namespace

std::optional<TProgressWriter> TProgressWriter::FromEnvironment()
{
    const char* value = std::getenv(ProgressFdVariable);
    if (!value || !*value)
        return std::nullopt;
    int fd = -1;
    const char* end = value + std::char_traits<char>::length(value);
    auto [at, error] = std::from_chars(value, end, fd);
    if (error != std::errc() || at != end || fd < 0)
        return std::nullopt;
    const int flags = fcntl(fd, F_GETFD);
    if (flags < 0)
        return std::nullopt;
    fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    return TProgressWriter(fd);
}

void TProgressWriter::LinesFinished(int count) const
{
    // Short enough to be written whole, never mixed with other output.
    char record[16];
    record[0] = ProgressMark;
    auto [end, error] = std::to_chars(record + 1, record + sizeof record - 1, count);
    if (error != std::errc())
        return;
    *end++ = '\n';
    const auto size = static_cast<std::size_t>(end - record);
    while (write(FFd, record, size) < 0 && errno == EINTR) { }
}

void TProgressReader::Feed(std::string_view bytes, IBatchListener& listener)
{
    std::size_t plainStart = 0; // start of output not handed on yet
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (FInRecord) {
            if (c >= '0' && c <= '9' && FRecord.size() <= MaxRecordDigits) {
                FRecord.push_back(c);
                plainStart = i + 1;
                continue;
            }
            FInRecord = false;
            if (c == '\n' && FRecord.size() > 1) {
                int count = 0;
                std::from_chars(FRecord.data() + 1, FRecord.data() + FRecord.size(), count);
                listener.LinesFinished(count);
                plainStart = i + 1;
                continue;
            }
            // Not a record after all: what was held back is output, and so
            // is this byte unless it starts a record itself.
            listener.BatchOutput(FRecord);
            plainStart = i;
        }
        if (c == ProgressMark) {
            if (i > plainStart)
                listener.BatchOutput(bytes.substr(plainStart, i - plainStart));
            FInRecord = true;
            FRecord.assign(1, c);
            plainStart = i + 1;
        }
    }
    if (!FInRecord && bytes.size() > plainStart)
        listener.BatchOutput(bytes.substr(plainStart));
}

} // namespace dodediz
