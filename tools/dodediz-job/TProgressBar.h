#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

namespace dodediz::jobcli {

// A one-line bar of pages done, redrawn in place on a terminal:
// "[########            ]  120 of 300 pages". Drawn at most a few times a
// second, and wiped at the end so that what follows starts on a clean line.
class TProgressBar {
public:
    // Draws nothing unless `enabled` (standard error is a terminal).
    // `unit` names what is counted ("page": "120 of 300 pages").
    TProgressBar(std::ostream& out, bool enabled, std::string unit = "page");

    void Begin(int total);
    void Show(int done);
    void End();

    // The bar's text for `done` of `total` pages, `width` marks wide.
    static std::string Text(int done, int total, int width = 30, const std::string& unit = "page");

private:
    void Draw();

    std::ostream& FOut;
    bool FEnabled;
    std::string FUnit;
    bool FDrawn = false;
    int FTotal = 0;
    int FDone = 0;
    std::chrono::steady_clock::time_point FLastDrawn;
};

} // namespace dodediz::jobcli
