// How the desktop knows the program: the menu entry's name, the software
// centre's description and the icon at every size, all from one picture.
#include "GuiTestSupport.h"

#include "ui/TForm1.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace dodediz::test {
namespace {

const QString Data = QStringLiteral(DODEDIZ_SOURCE_DIR "/data");

// The mean difference of two pictures of one size, per channel of their
// premultiplied colours (0 to 255).
double MeanDifference(const QImage& a, const QImage& b)
{
    const QImage first = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb p = first.pixel(x, y);
            const QRgb q = second.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (4.0 * first.width() * first.height());
}

// The scalable picture drawn at `size` pixels, as scripts/make-icons.sh does.
QImage Drawn(const QTemporaryDir& dir, int size)
{
    const QString out = dir.filePath(QStringLiteral("icon%1.png").arg(size));
    QProcess render;
    render.start(QStringLiteral("rsvg-convert"),
        { QStringLiteral("--width"), QString::number(size), QStringLiteral("--height"), QString::number(size),
            Data + QStringLiteral("/icons/dodediz.svg"), QStringLiteral("--output"), out });
    EXPECT_TRUE(render.waitForFinished(30000));
    EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    return QImage(out);
}

TEST(DesktopEntry, IconsAtEverySizeAreDrawnFromTheWindowIcon)
{
    // ./test.sh installs the renderer: a missing one fails, never passes.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty())
        << "rsvg-convert is not installed (scripts/ensure-deps.sh installs it)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The committed sizes are the picture as it stands, not an older one.
    for (int size : { 48, 64, 128, 256 }) {
        SCOPED_TRACE(size);
        const QImage committed(Data + QStringLiteral("/icons/%1x%1/dodediz.png").arg(size));
        ASSERT_EQ(committed.size(), QSize(size, size));
        const QImage drawn = Drawn(dir, size);
        ASSERT_EQ(drawn.size(), committed.size());
        EXPECT_LT(MeanDifference(drawn, committed), 1.0) << "run scripts/make-icons.sh";
    }
    // Drawn at 32 pixels, the picture is the window's icon.
    const QImage window(QStringLiteral(DODEDIZ_SOURCE_DIR "/src/ui/icon32.png"));
    ASSERT_EQ(window.size(), QSize(32, 32));
    const QImage drawn = Drawn(dir, 32);
    ASSERT_EQ(drawn.size(), window.size());
    EXPECT_LT(MeanDifference(drawn, window), 8.0);
    // The measure tells pictures apart: the same tag facing the other way is
    // far from it.
    EXPECT_GT(MeanDifference(drawn.mirrored(true, false), window), 4 * 8.0);

    // The window offers every size.
    TWindows windows;
    for (int size : { 32, 48, 64, 128, 256 })
        EXPECT_EQ(windows.Main().windowIcon().pixmap(size, size).size(), QSize(size, size)) << size;
}

TEST(DesktopEntry, WindowMenuEntryAndSoftwareCentreShareOneName)
{
    GuiApplication();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("dodediz"));
    EXPECT_TRUE(
        QFile::exists(Data + QStringLiteral("/") + QGuiApplication::desktopFileName() + QStringLiteral(".desktop")));
    QFile metainfo(Data + QStringLiteral("/org.example.dodediz.metainfo.xml"));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(metainfo.readAll())
                    .contains(QStringLiteral("<launchable type=\"desktop-id\">") + QGuiApplication::desktopFileName()
                        + QStringLiteral(".desktop</launchable>")));
}

} // namespace
} // namespace dodediz::test
