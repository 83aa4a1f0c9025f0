#include "platform/windows/BatchOutput.h"

#include "platform/IBatchStarter.h"
#include "platform/windows/THandle.h"

#include <climits>

#include <windows.h>

namespace dodediz {

std::optional<TBatchOutputWriter> TBatchOutputWriter::FromEnvironment()
{
    std::wstring name(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(BatchOutputVariable, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0 || length >= name.size())
        return std::nullopt;
    name.resize(length);
    return TBatchOutputWriter(std::move(name));
}

void TBatchOutputWriter::LineBegins() const
{
    Append({ BatchOutputMark, 'B', '\n' });
}

void TBatchOutputWriter::LineEnds(std::string_view messages) const
{
    std::string bytes(messages);
    bytes += { BatchOutputMark, 'E', '\n' };
    Append(bytes);
}

void TBatchOutputWriter::Append(const std::string& bytes) const
{
    // Opening a pipe's name would not wait either: it fails when the pipe
    // is busy, and a pipe is refused below before anything is written.
    const THandle file(
        CreateFileW(FFileName.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // One write, so that the record is appended whole.
    if (file.IsOpen() && GetFileType(file.Get()) == FILE_TYPE_DISK && bytes.size() <= INT_MAX) {
        DWORD written = 0;
        WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

void TBatchOutputReader::Feed(std::string_view bytes, IBatchListener& listener)
{
    std::size_t plainStart = 0; // start of output not handed on yet
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (!FRecord.empty()) {
            FRecord.push_back(c);
            plainStart = i + 1;
            if (FRecord.size() < 3)
                continue;
            if (FRecord[1] == 'B' && FRecord[2] == '\n') {
                // A line that began and never ended has ended now.
                if (FOpen)
                    listener.LinesFinished(FBegun);
                ++FBegun;
                FOpen = true;
            } else if (FRecord[1] == 'E' && FRecord[2] == '\n') {
                listener.LinesFinished(FBegun);
                FOpen = false;
            } else {
                // Not a record after all: what was held back is output.
                listener.BatchOutput(FRecord);
            }
            FRecord.clear();
            continue;
        }
        if (c == BatchOutputMark) {
            if (i > plainStart)
                listener.BatchOutput(bytes.substr(plainStart, i - plainStart));
            FRecord.assign(1, c);
            plainStart = i + 1;
        }
    }
    if (FRecord.empty() && bytes.size() > plainStart)
        listener.BatchOutput(bytes.substr(plainStart));
}

} // namespace dodediz
