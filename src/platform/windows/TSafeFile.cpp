// Replacing files whole on Windows: the new bytes go to a temporary file
// beside the old one, which then takes its place in one step (ReplaceFileW,
// which keeps the old file's attributes and security, or MoveFileExW for a
// new file). A failure at any point leaves the old file as it was.
#include "platform/TSafeFile.h"

#include "base/SystemErrorText.h"
#include "platform/FileNames.h"
#include "platform/TWriteFailure.h"
#include "platform/windows/ReparsePoints.h"
#include "platform/windows/TReplaceFailure.h"
#include "platform/windows/WindowsText.h"

#include <cerrno>
#include <optional>

#include <windows.h>

namespace dodediz {

namespace {

// The file a link leads to, as the system names it; the name itself when
// it is no link or leads nowhere.
std::string FinalName(const std::string& fileName)
{
    const std::wstring wide = WideFromUtf8(fileName);
    const std::optional<TReparse> reparse = ReparseOfName(wide);
    if (!reparse || !reparse->IsLink())
        return fileName;
    HANDLE file
        = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fileName;
    wchar_t buffer[32768];
    const DWORD length = GetFinalPathNameByHandleW(file, buffer, 32768, FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (length == 0 || length >= 32768)
        return fileName;
    return Utf8FromWide(std::wstring_view(buffer, length));
}

// The name in full, from the root of its drive: ReplaceFileW under Wine
// fails a name relative to the working folder with ERROR_DIRECTORY.
std::wstring FullName(const std::string& fileName)
{
    const std::wstring wide = WideFromUtf8(fileName);
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return wide;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return wide;
    full.resize(length);
    return full;
}

} // namespace

// NOLINTNEXTLINE(readability-function-size)
void TSafeFile::Open()
{
    Discard();
    if (FFileName.find('\0') != std::string::npos)
        Fail(TFileStage::Create, EINVAL, "the name holds a NUL byte");
    FTarget = FOptions.Links == TLinkRule::Follow ? FinalName(FFileName) : FFileName;
    const std::string base = BaseOf(FTarget);
    if (base.empty() || base == "." || base == "..")
        Fail(TFileStage::Create, EISDIR);

    const std::wstring target = WideFromUtf8(FTarget);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    FExists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!FExists && GetLastError() != ERROR_FILE_NOT_FOUND)
        Fail(TFileStage::Create, LastErrno());
    if (FExists) {
        const TReparse reparse = ReparseOfName(target).value_or(TReparse {});
        if (reparse.IsLink())
            Fail(TFileStage::Create, ELOOP, "it is a symbolic link");
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            Fail(TFileStage::Create, EISDIR);
        // A read-only file, or one another program holds open, is not
        // replaced behind its back. A reparse point that is no link (a
        // cloud file) is opened as the file it is.
        HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
            OPEN_EXISTING, reparse.Point ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            Fail(TFileStage::Create, LastErrno());
        const DWORD type = GetFileType(probe);
        CloseHandle(probe);
        if (type != FILE_TYPE_DISK)
            Fail(TFileStage::Create, EINVAL, "not a regular file");
    }

    for (int attempt = 0; attempt < 100 && !FHandle; ++attempt) {
        FTempName = TemporaryNameBeside(FTarget, ".tmp");
        HANDLE file = CreateFileW(
            WideFromUtf8(FTempName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            FHandle = file;
            break;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            FTempName.clear();
            const int code = ErrnoFromSystemError(error);
            Fail(IsDiskFull(code) ? TFileStage::Write : TFileStage::Create, code);
        }
    }
    if (!FHandle) {
        FTempName.clear();
        Fail(TFileStage::Create, EEXIST);
    }
}

void TSafeFile::Write(std::string_view bytes)
{
    if (!FHandle)
        Fail(TFileStage::Write, EBADF);
    TWriteFailure* failure = TWriteFailure::Active();
    while (!bytes.empty()) {
        std::size_t allowed = failure ? failure->Allowed(bytes.size()) : bytes.size();
        if (allowed == 0)
            Fail(TFileStage::Write, failure->Error());
        allowed = std::min<std::size_t>(allowed, 1u << 30);
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(FHandle), bytes.data(), static_cast<DWORD>(allowed), &written, nullptr))
            Fail(TFileStage::Write, LastErrno());
        if (written == 0)
            Fail(TFileStage::Write, ENOSPC);
        if (failure)
            failure->Wrote(written);
        bytes.remove_prefix(written);
    }
}

void TSafeFile::Commit()
{
    if (!FHandle)
        Fail(TFileStage::Write, EBADF);
    HANDLE file = static_cast<HANDLE>(FHandle);
    if (FOptions.Durable && !FlushFileBuffers(file))
        Fail(TFileStage::Write, LastErrno());
    FHandle = nullptr;
    if (!CloseHandle(file))
        Fail(TFileStage::Write, LastErrno());
    const std::wstring temp = FullName(FTempName);
    const std::wstring target = FullName(FTarget);
    bool done = false;
    if (FExists) {
        // The old file's attributes and security go to the new one. The old
        // file takes a name of ours on the way, so that a failure half way
        // never loses it.
        const std::string backup = TemporaryNameBeside(FTarget, ".old");
        const std::wstring backupName = FullName(backup);
        done = TReplaceFailure::Active() ? TReplaceFailure::Active()->Replace(target.c_str(), backupName.c_str())
                                         : ReplaceFileW(target.c_str(), temp.c_str(), backupName.c_str(),
                                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        if (done) {
            DeleteFileW(backupName.c_str());
        } else if (const DWORD error = GetLastError(); error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // Moved aside, and the new file not moved in: the old one goes
            // back, or the error says where it is.
            if (!MoveFileExW(backupName.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
                const int code = LastErrno();
                Fail(TFileStage::Create, code,
                    (SystemErrorText(code) + "; the old file is kept as \"" + backup + "\"").c_str(), backup);
            }
            Fail(TFileStage::Create, ErrnoFromSystemError(error));
        } else if (error != ERROR_FILE_NOT_FOUND && error != ERROR_UNABLE_TO_REMOVE_REPLACED) {
            Fail(TFileStage::Create, ErrnoFromSystemError(error));
        }
    }
    if (!done && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail(TFileStage::Create, LastErrno());
    FTempName.clear();
}

void TSafeFile::Discard()
{
    if (FHandle) {
        CloseHandle(static_cast<HANDLE>(FHandle));
        FHandle = nullptr;
    }
    if (!FTempName.empty()) {
        DeleteFileW(WideFromUtf8(FTempName).c_str());
        FTempName.clear();
    }
}

} // namespace dodediz
