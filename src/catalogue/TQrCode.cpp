/*
 * Turns a text into a square of modules with libqrencode and draws it as SVG. Encode copies the
 * library's result into a vector, row after row, which Dark reads and SvgPath joins into strokes;
 * Svg wraps these in an element scaled by its viewBox. The quiet zone is added only in drawing.
 */
#include "catalogue/TQrCode.h"

#include "base/EDodedizError.h"
#include "catalogue/HtmlText.h"

#include <memory>

#include <qrencode.h>

namespace dodediz {

TQrCode TQrCode::Encode(std::string_view text)
{
    // https://fukuchi.org/works/qrencode/manual/qrencode_8h.html
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(
            static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M),
        QRcode_free);
    // On this throw too, the unique_ptr releases a code the library has returned.
    if (!code || code->width <= 0)
        throw EDodedizError("the text of " + std::to_string(text.size()) + " bytes is too long for a QR code");
    TQrCode made;
    made.FSize = code->width;
    made.FModules.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
    // The lowest bit of each byte is the module: 1 for dark.
    for (std::size_t i = 0; i < made.FModules.size(); ++i)
        made.FModules[i] = code->data[i] & 1;
    return made;
}

std::string TQrCode::SvgPath() const
{
    std::string path;
    path.reserve(static_cast<std::size_t>(FSize) * static_cast<std::size_t>(FSize));
    for (int y = 0; y < FSize; ++y) {
        // Where the pen stands on this row, once it is on it.
        int at = -1;
        for (int x = 0; x < FSize;) {
            if (!Dark(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < FSize && Dark(end, y))
                ++end;
            // The .5 centres the stroke on the row, so a width of 1 covers it exactly. Dark
            // modules 0 to 6 and 9 in row 0 give "M4 4.5h7m2 0h1".
            if (at < 0)
                path += "M" + std::to_string(x + QuietZone) + " " + std::to_string(y + QuietZone) + ".5";
            else
                path += "m" + std::to_string(x - at) + " 0";
            path += "h" + std::to_string(end - x);
            at = end;
            x = end;
        }
    }
    return path;
}

std::string TQrCode::Svg(int pixels, std::string_view title, std::string_view cssClass) const
{
    // A code of 25 modules is 33 units wide with its quiet zone, so at 132 pixels each module
    // takes 4.
    const std::string side = std::to_string(FSize + 2 * QuietZone);
    const std::string size = std::to_string(pixels);
    const std::string css = cssClass.empty() ? std::string() : " class=\"" + HtmlEscaped(cssClass) + "\"";
    // The path sets no stroke-width, because SVG's default of 1 is the width SvgPath counts on.
    return "<svg" + css + " xmlns=\"http://www.w3.org/2000/svg\" width=\"" + size + "\" height=\"" + size
        + "\" viewBox=\"0 0 " + side + " " + side + "\" style=\"shape-rendering:crispEdges\" role=\"img\"><title>"
        + HtmlEscaped(title) + "</title><rect width=\"" + side + "\" height=\"" + side
        + "\" fill=\"#fff\"/><path stroke=\"#000\" d=\"" + SvgPath() + "\"/></svg>";
}

} // namespace dodediz
