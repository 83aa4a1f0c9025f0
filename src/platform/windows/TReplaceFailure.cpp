/*
 * Acts out with real moves a replacement that stops half way, and reports it as failed each time.
 * The active object is kept per thread and each remembers the one before, so nested ones have to
 * go in reverse order.
 */
#include "platform/windows/TReplaceFailure.h"

#include <string>

#include <windows.h>

namespace dodediz {

namespace {

thread_local TReplaceFailure* tActive = nullptr;

} // namespace

TReplaceFailure::TReplaceFailure(bool nameTakenMeanwhile)
    : FOuter(tActive)
    , FNameTakenMeanwhile(nameTakenMeanwhile)
{
    tActive = this;
}

TReplaceFailure::~TReplaceFailure()
{
    tActive = FOuter;
}

TReplaceFailure* TReplaceFailure::Active()
{
    return tActive;
}

bool TReplaceFailure::Replace(const wchar_t* replaced, const wchar_t* backup) const
{
    const std::wstring movedTo = backup ? std::wstring(backup) : std::wstring(replaced) + L"~RF1a2b.TMP";
    MoveFileW(replaced, movedTo.c_str());
    // With the old name taken, a MoveFileExW that may not replace cannot put the old file back.
    if (FNameTakenMeanwhile)
        CreateDirectoryW(replaced, nullptr);
    // Set last, because the calls above may change the thread's last error.
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
    return false;
}

} // namespace dodediz
