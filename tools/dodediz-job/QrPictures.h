#pragma once

#include <string>

class QImage;

namespace dodediz {
class TQrCode;
struct TCatalogue;
} // namespace dodediz

namespace dodediz::jobcli {

// The code as a black-on-white picture, `modulePixels` pixels a module,
// with the quiet zone of four modules the standard asks for.
QImage QrPicture(const TQrCode& code, int modulePixels);

// One PNG of each product's Payment Link QR code in `folder` (made when
// missing), named as its page is ("Blue mug.png"); where two products make
// one page name, each takes its id after the name ("Mug (M1).png"). A
// picture of that name that is a link or no file is refused. Returns how
// many it wrote; fails with EDodedizError.
int WriteQrPictures(const TCatalogue& catalogue, const std::string& folder);

} // namespace dodediz::jobcli
