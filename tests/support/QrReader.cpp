/*
 * Reads QR codes with zxing-cpp, and turns other kinds of file into pictures it can take. Reading
 * always ends in ReadQrCodes, which works on a QImage. SVG and PDF go through the external
 * programs rsvg-convert and pdftoppm first, and a failed run throws std::runtime_error with the
 * program's error text.
 */
#include "QrReader.h"

#include "TestSupport.h"

#include <QImage>
#include <QRect>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace dodediz::test {

std::vector<std::string> ReadQrCodes(const QImage& picture)
{
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into gray's pixels, so gray must outlive it. Qt pads scan lines to four
    // bytes, hence the stride: 21 pixels take 24 bytes.
    const ZXing::ImageView view(
        gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    std::vector<std::string> texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            texts.push_back(result.text());
    }
    return texts;
}

std::vector<std::string> ReadQrCodesIn(const QImage& picture, const std::vector<QRect>& boxes)
{
    std::vector<std::string> texts;
    for (const QRect& box : boxes) {
        const std::vector<std::string> found = ReadQrCodes(picture.copy(box));
        // An unreadable box is skipped, so an index into texts need not match one into boxes.
        if (!found.empty())
            texts.push_back(found.front());
    }
    return texts;
}

std::vector<std::string> ReadQrCodesOfFile(const std::string& fileName)
{
    std::string png = fileName;
    if (fileName.size() > 4 && fileName.substr(fileName.size() - 4) == ".svg") {
        // "code.svg" becomes "code.svg.png" beside it, and that file stays.
        png = fileName + ".png";
        const TRunResult rendered = RunProgram({ "rsvg-convert", "-w", "400", "-o", png, fileName }, ".");
        if (rendered.ExitCode != 0)
            throw std::runtime_error("rsvg-convert failed: " + rendered.Err);
    }
    QImage picture;
    if (!picture.load(QString::fromStdString(png)))
        throw std::runtime_error("cannot load the picture " + png);
    return ReadQrCodes(picture);
}

std::vector<std::string> RenderPdfPages(const std::string& pdf, const std::string& folder, int dpi)
{
    const TRunResult rendered
        = RunProgram({ "pdftoppm", "-r", std::to_string(dpi), "-png", pdf, folder + "/page" }, ".");
    if (rendered.ExitCode != 0)
        throw std::runtime_error("pdftoppm failed: " + rendered.Err);
    std::vector<std::string> pages;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("page", 0) == 0 && entry.path().extension() == ".png")
            pages.push_back(entry.path().string());
    }
    // The directory comes in no set order; pdftoppm pads page numbers to one width, so names sort
    // as pages.
    std::sort(pages.begin(), pages.end());
    return pages;
}

} // namespace dodediz::test
