/*
 * Turns the Payment Links of a catalogue into PNG files of QR codes. WriteQrPictures first settles
 * every file name in one thread, then lets several threads take pictures from a shared list, each
 * drawing with QrPicture, encoding in memory and writing the file in one step. The threads share
 * an atomic index, which hands out the work, and a failure text behind a mutex. All of them are
 * joined before the result is read, and the first failure is thrown as one EDodedizError.
 */
#include "QrPictures.h"

#include "base/EDodedizError.h"
#include "catalogue/TCatalogue.h"
#include "catalogue/TQrCode.h"
#include "platform/FileAccess.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

// Makes the last level of the path only; a missing parent is an error. A name that already exists
// is accepted, so repeated runs can use the same folder.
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
    // Path separators, colons, quotes, line ends and NUL become blanks, so an id such as "A/1"
    // gives "A 1" and cannot point into another folder.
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
    // One bit a pixel, black and white: a small PNG, made fast.
    const int modules = code.Size() + 2 * TQrCode::QuietZone;
    // Drawn at one pixel a module and enlarged at the end. A code of 21 modules with a quiet zone
    // of 4 on each side is 29 pixels wide, and 290 at ten pixels a module.
    QImage picture(modules, modules, QImage::Format_Mono);
    // Index 0 is white and 1 is black, so fill(0) also paints the quiet zone and only dark modules
    // need setting.
    picture.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
    picture.fill(0);
    for (int y = 0; y < code.Size(); ++y) {
        for (int x = 0; x < code.Size(); ++x) {
            if (code.Dark(x, y))
                picture.setPixel(x + TQrCode::QuietZone, y + TQrCode::QuietZone, 1);
        }
    }
    // The fast transformation repeats pixels without blending them, which keeps the module edges
    // sharp.
    return picture.scaled(
        modules * modulePixels, modules * modulePixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

int WriteQrPictures(const TCatalogue& catalogue, const std::string& folder)
{
    MakeFolder(folder);
    // Counted in a pass of its own, because the first of two products with one page name must
    // already know that it needs its id. Products without a link do not count.
    std::map<std::string, int> pageNames;
    for (const TCatalogueProduct& product : catalogue.Products) {
        if (!product.Link.empty())
            ++pageNames[product.PageName];
    }
    // The products with a link and the names of their pictures.
    std::vector<std::pair<const TCatalogueProduct*, std::string>> pictures;
    for (const TCatalogueProduct& product : catalogue.Products) {
        if (product.Link.empty())
            continue;
        // The list points into the catalogue's products, which must not change until the threads
        // are done.
        pictures.emplace_back(&product,
            pageNames[product.PageName] > 1 ? product.PageName + " (" + FileNamePart(product.Id) + ")"
                                            : product.PageName);
    }
    // Made and written on every core; the first failure is told.
    std::atomic<std::size_t> next { 0 };
    std::mutex lock;
    std::string failure;
    // Being noexcept, the worker has to catch its failures itself; one that escaped would end the
    // process.
    const auto work = [&]() noexcept {
        // Each next++ hands an index to one thread only, so no picture is made twice and no lock
        // is needed for the list.
        for (std::size_t i = next++; i < pictures.size(); i = next++) {
            const std::string fileName = folder + "/" + pictures[i].second + ".png";
            try {
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                if (!QrPicture(TQrCode::Encode(pictures[i].first->Link), ModulePixels).save(&buffer, "PNG"))
                    throw EDodedizError("cannot make the picture \"" + fileName + "\"");
                WriteFileAtomically(fileName,
                    std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                    { TLinkRule::Refuse, false });
            } catch (const std::exception& error) {
                const std::lock_guard<std::mutex> guard(lock);
                if (failure.empty()) {
                    const auto* file = dynamic_cast<const EFileError*>(&error);
                    failure = file ? "cannot write \"" + fileName + "\": " + file->Reason() : error.what();
                }
                // Moves the index to the end, so the other threads finish their current picture
                // and take no more. Pictures already written stay in the folder.
                next = pictures.size();
            }
        }
    };
    std::vector<std::thread> threads;
    // hardware_concurrency may return 0 when the number is unknown, hence the minimum of 1.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Starts at 1 because the calling thread works too: with 8 cores and 3 pictures, two threads
    // are added.
    for (unsigned i = 1; i < cores && i < pictures.size(); ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            // Failing to start a thread is no error; those already running and the caller share
            // all the work.
            break;
        }
    }
    work();
    // Joining comes before `failure` is read, which is why that read needs no lock, and before the
    // shared locals go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    if (!failure.empty())
        throw EDodedizError(failure);
    const int written = static_cast<int>(pictures.size());
    return written;
}

} // namespace dodediz::jobcli
