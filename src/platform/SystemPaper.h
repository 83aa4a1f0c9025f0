#pragma once

namespace dodediz {

// The paper sizes a sheet of labels is laid out for.
enum class TPaper { A4, Letter };

// The paper the user's system prints on: LC_PAPER's size on Linux, the
// user's locale's paper size on Windows; A4 when neither says Letter.
TPaper SystemPaper();

} // namespace dodediz
