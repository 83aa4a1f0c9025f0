#include "platform/SystemPaper.h"

#include <cstdint>
#include <langinfo.h>
#include <locale.h>

namespace dodediz {

TPaper SystemPaper()
{
    // glibc's LC_PAPER names the paper's height and width in millimetres
    // (297 by 210 for A4, 279 by 216 for Letter).
    const locale_t paper = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(nullptr));
    if (!paper)
        return TPaper::A4;
    const auto width = reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, paper));
    const auto height = reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, paper));
    freelocale(paper);
    return width == 216 && height == 279 ? TPaper::Letter : TPaper::A4;
}

} // namespace dodediz
