#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dodediz {

// A QR code of a text, made by libqrencode at error correction level M
// (the text as 8-bit bytes, letter case kept): its modules, dark or light,
// without the quiet zone around them.
class TQrCode {
public:
    // The quiet zone the standard asks for around the code, in modules.
    static constexpr int QuietZone = 4;

    // Fails with EDodedizError when the text is too long for any QR code.
    static TQrCode Encode(std::string_view text);

    // The code's side, in modules.
    int Size() const { return FSize; }
    bool Dark(int x, int y) const { return FModules[static_cast<std::size_t>(y * FSize + x)] != 0; }

    // The dark modules as one SVG path in a square of Size() + 2 * QuietZone
    // units, the quiet zone included: each row's runs of dark modules as
    // strokes one unit wide (for stroke-width 1), in relative moves.
    std::string SvgPath() const;

    // The code as an inline SVG element of its own, `pixels` wide, black on
    // white with its quiet zone, with the text it holds as its title, of
    // the CSS class given (none when empty).
    std::string Svg(int pixels, std::string_view title, std::string_view cssClass = {}) const;

private:
    int FSize = 0;
    std::vector<unsigned char> FModules;
};

} // namespace dodediz
