#include "platform/posix/BatchProgress.h"

#include "platform/DescriptorWrite.h"
#include "platform/IBatchStarter.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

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
    if (!value)
        return std::nullopt;
    const std::string_view text(value);
    int fd = -1;
    auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    const bool number = !text.empty() && text.size() <= 9 && error == std::errc() && at == text.data() + text.size();
    // Read once at the start, before any thread runs; the batch's programs
    // do not inherit the channel's number.
    unsetenv(ProgressFdVariable); // NOLINT(concurrency-mt-unsafe)
    if (!number || fd <= STDERR_FILENO)
        return std::nullopt;
    const int flags = fcntl(fd, F_GETFL);
    const int fdFlags = fcntl(fd, F_GETFD);
    if (flags < 0 || fdFlags < 0 || ((flags & O_ACCMODE) != O_WRONLY && (flags & O_ACCMODE) != O_RDWR))
        return std::nullopt;
    fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC);
    return TProgressWriter(fd);
}

void TProgressWriter::LinesFinished(long long count) const
{
    // Short enough to be written whole, never mixed with other output.
    char record[24];
    record[0] = ProgressMark;
    auto [end, error] = std::to_chars(record + 1, record + sizeof record - 1, count);
    if (error != std::errc())
        return;
    *end++ = '\n';
    const auto size = static_cast<std::size_t>(end - record);

    WriteFully(FFd, std::string_view(record, size));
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
