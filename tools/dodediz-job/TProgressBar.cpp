/*
 * Draws a text bar over itself by going back to the start of its line. Begin comes first, as it
 * sets the total that Show measures against; FDrawn tells End whether there is a line to wipe.
 */
#include "TProgressBar.h"

#include <algorithm>
#include <ostream>

namespace dodediz::jobcli {

TProgressBar::TProgressBar(std::ostream& out, bool enabled, std::string unit)
    : FOut(out)
    , FEnabled(enabled)
    , FUnit(std::move(unit))
{
}

void TProgressBar::Begin(int total)
{
    FTotal = total;
    FDone = 0;
    if (FEnabled)
        Draw();
}

void TProgressBar::Show(int done)
{
    FDone = done;
    // A batch of many short lines reports thousands of counts a second.
    constexpr auto Interval = std::chrono::milliseconds(100);
    // The final count skips the interval, so the bar does not stop short of full.
    if (FEnabled && (done == FTotal || std::chrono::steady_clock::now() - FLastDrawn >= Interval))
        Draw();
}

void TProgressBar::End()
{
    if (FDrawn)
        FOut << "\r\033[K" << std::flush;
    FDrawn = false;
}

void TProgressBar::Draw()
{
    FOut << '\r' << Text(FDone, FTotal, 30, FUnit) << "\033[K" << std::flush;
    FDrawn = true;
    FLastDrawn = std::chrono::steady_clock::now();
}

std::string TProgressBar::Text(int done, int total, int width, const std::string& unit)
{
    done = std::clamp(done, 0, std::max(total, 0));
    // 120 of 300 at width 30 gives 12 marks; the wide product keeps large counts from overflowing,
    // and a total of zero is not divided by.
    const int marks = total > 0 ? static_cast<int>(static_cast<long long>(done) * width / total) : 0;
    return "[" + std::string(static_cast<std::size_t>(marks), '#')
        + std::string(static_cast<std::size_t>(width - marks), ' ') + "] " + std::to_string(done) + " of "
        + std::to_string(total) + " " + unit + (total == 1 ? "" : "s");
}

} // namespace dodediz::jobcli
