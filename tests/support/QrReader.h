#pragma once

#include <string>
#include <vector>

class QImage;
class QRect;

namespace dodediz::test {

// The texts of every QR code a real reader (zxing-cpp) finds in the
// picture, in the order it finds them.
std::vector<std::string> ReadQrCodes(const QImage& picture);

// The texts of the QR codes in each of the boxes of the picture, one code a
// box at the most, in the boxes' order; a box without a code it can read
// gives nothing.
std::vector<std::string> ReadQrCodesIn(const QImage& picture, const std::vector<QRect>& boxes);

// The same of a picture file (PNG, or SVG rendered by rsvg-convert first).
std::vector<std::string> ReadQrCodesOfFile(const std::string& fileName);

// Each page of a PDF rendered at `dpi` by pdftoppm, as PNG files in
// `folder`; their names in page order.
std::vector<std::string> RenderPdfPages(const std::string& pdf, const std::string& folder, int dpi);

} // namespace dodediz::test
