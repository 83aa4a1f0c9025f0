#include "platform/windows/TShellBatchStarter.h"

#include "platform/windows/WindowsText.h"

#include <windows.h>

#include <shellapi.h>

namespace dodediz {

namespace {

class TShellProcess : public IProcess {
public:
    explicit TShellProcess(HANDLE process)
        : FProcess(process)
    {
    }
    // A batch still running is left to finish, as one started from the
    // desktop would be; only our handle to it goes.
    ~TShellProcess() override { CloseHandle(FProcess); }
    TShellProcess(const TShellProcess&) = delete;
    TShellProcess& operator=(const TShellProcess&) = delete;

    int GetExitCode() override
    {
        DWORD code = 0;
        if (!GetExitCodeProcess(FProcess, &code))
            return 1; // the process cannot be asked: it counts as ended
        return static_cast<int>(code);
    }
    std::intptr_t WaitHandle() const override { return reinterpret_cast<std::intptr_t>(FProcess); }
    int OutputHandle() const override { return -1; }
    bool ReadOutput(IBatchListener& /*listener*/) override { return false; }

private:
    HANDLE FProcess;
};

} // namespace

namespace {

// The batch's lines call Dodediz.exe, which the command interpreter looks
// for in the working folder first, then along PATH: the folder of this
// program, where the installer puts the tool, goes at the end of PATH, so
// a tool in the working folder still wins.
void FindToolBesideUs()
{
    std::wstring self(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0 || n >= self.size())
        return;
    self.resize(n);
    const auto slash = self.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return;
    const std::wstring folder = self.substr(0, slash);
    std::wstring path(32767, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
    path.resize(length < path.size() ? length : 0);
    if ((L";" + path + L";").find(L";" + folder + L";") != std::wstring::npos)
        return;
    path = path.empty() ? folder : path + L";" + folder;
    SetEnvironmentVariableW(L"PATH", path.c_str());
}

} // namespace

std::unique_ptr<IProcess> TShellBatchStarter::StartBatchFile(const std::string& fileName)
{
    FindToolBesideUs();
    const std::wstring file = WideFromUtf8(fileName);
    // The request: the process handle kept, no verb (the default action),
    // the current folder, a normally shown window, no owner.
    SHELLEXECUTEINFOW request {};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_NOCLOSEPROCESS;
    request.lpFile = file.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&request) || !request.hProcess)
        return nullptr;
    return std::make_unique<TShellProcess>(request.hProcess);
}

} // namespace dodediz
