/*
 * Asks the user's locale for its paper and answers Letter on an exact match alone, so a failed
 * query or another size gives A4.
 */
#include "platform/SystemPaper.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdint>
#include <langinfo.h>
#include <locale.h>
#endif

namespace dodediz {

TPaper SystemPaper()
{
#ifdef _WIN32
    // https://learn.microsoft.com/windows/win32/intl/locale-ipapersize
    DWORD size = 0;
    // LOCALE_RETURN_NUMBER puts a DWORD where text would go, so the room is counted in WCHARs: 4 /
    // 2 = 2.
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_IPAPERSIZE | LOCALE_RETURN_NUMBER,
            reinterpret_cast<LPWSTR>(&size), sizeof(size) / sizeof(WCHAR))
        && size == 1)
        return TPaper::Letter;
    return TPaper::A4;
#else
    // glibc's LC_PAPER names the paper's height and width in millimetres
    // (297 by 210 for A4, 279 by 216 for Letter).
    const locale_t paper = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(nullptr));
    if (!paper)
        return TPaper::A4;
    // For these items the returned pointer is itself the number and must not be dereferenced.
    const auto width = reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, paper));
    const auto height = reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, paper));
    freelocale(paper);
    return width == 216 && height == 279 ? TPaper::Letter : TPaper::A4;
#endif
}

} // namespace dodediz
