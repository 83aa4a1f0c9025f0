/*
 * Asks the user's locale for its paper size: 1 gives Letter, any other answer or a failed call A4.
 */
#include "platform/SystemPaper.h"

#include <windows.h>

namespace dodediz {

TPaper SystemPaper()
{
    // https://learn.microsoft.com/windows/win32/intl/locale-ipapersize
    DWORD size = 0;
    // LOCALE_RETURN_NUMBER writes a binary DWORD into the buffer, yet its size is still counted in
    // WCHARs: 4 / 2 = 2.
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_IPAPERSIZE | LOCALE_RETURN_NUMBER,
            reinterpret_cast<LPWSTR>(&size), sizeof(size) / sizeof(WCHAR))
        && size == 1)
        return TPaper::Letter;
    return TPaper::A4;
}

} // namespace dodediz
