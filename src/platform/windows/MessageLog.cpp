/*
 * Gives the process a log file for its messages. The first WriteToMessageLog call builds the name
 * from LOCALAPPDATA and the program's name, makes the folder and the file, and leaves the handle
 * in the one TLog that all threads share; later calls write on through it. The mutex in TLog
 * covers both the making and the writing.
 */
#include "platform/windows/MessageLog.h"

#include "platform/ExecutableFolder.h"
#include "platform/windows/THandle.h"
#include "platform/windows/WindowsText.h"

#include <mutex>

#include <windows.h>

namespace dodediz {

namespace {

std::wstring LogFolder()
{
    std::wstring folder(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), static_cast<DWORD>(folder.size()));
    // An unset variable gives 0 and one too long gives more than the buffer holds; both leave the
    // folder empty, which means no log.
    folder.resize(length < folder.size() ? length : 0);
    return folder.empty() ? std::wstring() : folder + L"\\Dodediz";
}

struct TLog {
    std::mutex Lock;
    THandle File;
    bool Tried = false;
};

TLog& Log()
{
    static TLog log;
    return log;
}

} // namespace

bool HasErrorOutput()
{
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    // A process without a console may hold null or a stale handle; GetFileType shows the stale one
    // as unknown.
    return error != nullptr && error != INVALID_HANDLE_VALUE && GetFileType(error) != FILE_TYPE_UNKNOWN;
}

std::wstring MessageLogName()
{
    const std::wstring folder = LogFolder();
    return folder.empty() ? std::wstring() : folder + L"\\" + WideFromUtf8(ExecutableName()) + L".log";
}

void WriteToMessageLog(std::string_view text) noexcept
{
    try {
        TLog& log = Log();
        const std::lock_guard<std::mutex> lock(log.Lock);
        if (!log.Tried) {
            // Set before the attempt, so that one that fails or throws is not repeated at each
            // message.
            log.Tried = true;
            const std::wstring name = MessageLogName();
            if (!name.empty()) {
                // This fails when the folder is already there, so its result is not looked at:
                // CreateFileW decides.
                CreateDirectoryW(LogFolder().c_str(), nullptr);
                log.File = THandle(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr));
            }
        }
        if (log.File.IsOpen())
            WriteWhole(log.File.Get(), text);
    } catch (...) {
        // Out of memory: the text is lost.
    }
}

} // namespace dodediz
