#include "QrPictures.h"

#include "base/EDodedizError.h"
#include "catalogue/TCatalogue.h"
#include "catalogue/TQrCode.h"
#include "platform/FileAccess.h"

#include <QBuffer>
#include <QImage>

#include <cerrno>
#include <map>
#include <system_error>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

namespace dodediz::jobcli {

namespace {

// Large enough to scan from a printed flyer and to share in a message:
// ten pixels a module (the standard's quiet zone around).
constexpr int ModulePixels = 10;

void MakeFolder(const std::string& folder)
{
#ifdef _WIN32
    const int made = _mkdir(folder.c_str());
#else
    const int made = ::mkdir(folder.c_str(), 0777);
#endif
    if (made != 0 && errno != EEXIST)
        throw EDodedizError("cannot make the folder \"" + folder + "\": " + std::generic_category().message(errno));
}

// What a name may hold in a file name, as a page's name does.
std::string FileNamePart(const std::string& text)
{
    std::string part = text;
    for (char& c : part) {
        if (c == '"' || c == '\r' || c == '\n' || c == '\0' || c == '\\' || c == '/' || c == ':')
            c = ' ';
    }
    return part;
}

} // namespace

QImage QrPicture(const TQrCode& code, int modulePixels)
{
    const int side = (code.Size() + 2 * TQrCode::QuietZone) * modulePixels;
    QImage picture(side, side, QImage::Format_Grayscale8);
    picture.fill(255);
    for (int y = 0; y < code.Size(); ++y) {
        for (int x = 0; x < code.Size(); ++x) {
            if (!code.Dark(x, y))
                continue;
            for (int dy = 0; dy < modulePixels; ++dy) {
                uchar* row = picture.scanLine((y + TQrCode::QuietZone) * modulePixels + dy);
                std::fill_n(row + (x + TQrCode::QuietZone) * modulePixels, modulePixels, uchar(0));
            }
        }
    }
    return picture;
}

int WriteQrPictures(const TCatalogue& catalogue, const std::string& folder)
{
    MakeFolder(folder);
    std::map<std::string, int> pageNames;
    for (const TCatalogueProduct& product : catalogue.Products) {
        if (!product.Link.empty())
            ++pageNames[product.PageName];
    }
    int written = 0;
    for (const TCatalogueProduct& product : catalogue.Products) {
        if (product.Link.empty())
            continue;
        const std::string name = pageNames[product.PageName] > 1
            ? product.PageName + " (" + FileNamePart(product.Id) + ")"
            : product.PageName;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!QrPicture(TQrCode::Encode(product.Link), ModulePixels).save(&buffer, "PNG"))
            throw EDodedizError("cannot make the picture of \"" + name + ".png\"");
        const std::string fileName = folder + "/" + name + ".png";
        try {
            WriteFileAtomically(fileName, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                { TLinkRule::Refuse, false });
        } catch (const EFileError& error) {
            throw EDodedizError("cannot write \"" + fileName + "\": " + error.Reason());
        }
        ++written;
    }
    return written;
}

} // namespace dodediz::jobcli
