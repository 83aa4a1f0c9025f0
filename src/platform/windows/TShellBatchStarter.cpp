#include "platform/windows/TShellBatchStarter.h"

#include "platform/ExecutableFolder.h"
#include "platform/FileNames.h"
#include "platform/windows/BatchOutput.h"
#include "platform/windows/THandle.h"
#include "platform/windows/WindowsText.h"

#include <optional>
#include <utility>

#include <windows.h>

#include <shellapi.h>

namespace dodediz {

namespace {

class TShellProcess : public IProcess {
public:
    TShellProcess(HANDLE process, THandle output)
        : FProcess(process)
        , FOutput(std::move(output))
    {
    }

    int GetExitCode() override
    {
        DWORD code = 0;
        if (!GetExitCodeProcess(FProcess.Get(), &code))
            return 1; // the process cannot be asked: it counts as ended
        return static_cast<int>(code);
    }
    std::intptr_t WaitHandle() const override { return reinterpret_cast<std::intptr_t>(FProcess.Get()); }
    // The tool's lines come through a file, read when the run looks.
    int OutputHandle() const override { return -1; }

    bool ReadOutput(IBatchListener& listener) override
    {
        if (!FOutput.IsOpen())
            return false;
        std::string bytes(1 << 16, '\0');
        DWORD got = 0;
        if (!ReadFile(FOutput.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got == 0)
            return false;
        bytes.resize(got);
        FReader.Feed(bytes, listener);
        return true;
    }

private:
    // A batch still running is left to finish, as one started from the
    // desktop would be: only our handles go with the object, and with the
    // last one the file of its lines.
    THandle FProcess;
    THandle FOutput;
    TBatchOutputReader FReader;
};

// The batch's lines call Dodediz.exe, which the command interpreter looks
// for in the working folder first, then along PATH: the folder of this
// program, where the installer puts the tool, goes at the end of PATH, so
// a tool in the working folder still wins.
void FindToolBesideUs()
{
    const std::wstring folder = WideFromUtf8(ExecutableFolder());
    if (folder.empty())
        return;
    std::wstring path(32767, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
    path.resize(length < path.size() ? length : 0);
    if ((L";" + path + L";").find(L";" + folder + L";") != std::wstring::npos)
        return;
    path = path.empty() ? folder : path + L";" + folder;
    SetEnvironmentVariableW(L"PATH", path.c_str());
}

// The file the batch's lines report to, new in the user's temporary folder
// (which other users cannot enter), with its name; it goes when the last
// handle to it closes. None when it cannot be made: the batch still runs.
std::optional<std::pair<THandle, std::wstring>> MakeOutputFile()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length >= folder.size())
        return std::nullopt;
    folder.resize(length);
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::wstring name = folder + L"dodediz-run-" + WideFromUtf8(RandomSuffix()) + L".log";
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return std::make_pair(THandle(file), name);
        if (GetLastError() != ERROR_FILE_EXISTS)
            return std::nullopt;
    }
    return std::nullopt;
}

// Sets an environment variable for the programs started while it lives,
// and puts back what was there before.
class TEnvironmentChange {
public:
    TEnvironmentChange(const wchar_t* name, const wchar_t* value)
        : FName(name)
    {
        std::wstring old(32767, L'\0');
        const DWORD length = GetEnvironmentVariableW(name, old.data(), static_cast<DWORD>(old.size()));
        if (length > 0 && length < old.size())
            FOld = old.substr(0, length);
        SetEnvironmentVariableW(name, value);
    }
    ~TEnvironmentChange() { SetEnvironmentVariableW(FName, FOld ? FOld->c_str() : nullptr); }
    TEnvironmentChange(const TEnvironmentChange&) = delete;
    TEnvironmentChange& operator=(const TEnvironmentChange&) = delete;

private:
    const wchar_t* FName;
    std::optional<std::wstring> FOld;
};

} // namespace

std::unique_ptr<IProcess> TShellBatchStarter::StartBatchFile(const std::string& fileName)
{
    FindToolBesideUs();
    auto output = MakeOutputFile();
    // The batch's process is made before ShellExecuteExW returns, with the
    // environment as it is then.
    std::optional<TEnvironmentChange> naming;
    if (output)
        naming.emplace(BatchOutputVariable, output->second.c_str());
    const std::wstring file = WideFromUtf8(fileName);
    // The batch runs in the working folder, named in full: the shell is
    // not left to choose one for a relative name.
    std::wstring folder(32768, L'\0');
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    folder.resize(length < folder.size() ? length : 0);
    // The request: the process handle kept, no verb (the default action),
    // the working folder, a normally shown window, no owner.
    SHELLEXECUTEINFOW request {};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_NOCLOSEPROCESS;
    request.lpFile = file.c_str();
    request.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&request) || !request.hProcess)
        return nullptr;
    return std::make_unique<TShellProcess>(
        request.hProcess, output ? std::move(output->first) : THandle(INVALID_HANDLE_VALUE));
}

} // namespace dodediz
