/*
 * Lays out a catalogue as a grid of labels and paints them into a PDF held in memory. Pdf gives
 * each product with a link the next slot, works out its page and box, and passes the box to
 * DrawLabel, which paints the frame, code, name and price and records where they went. Positions
 * are kept in millimetres and turned into pixels for painting; text is measured in pixels and
 * turned back for the record.
 */
#include "TLabelSheet.h"

#include "catalogue/TCatalogue.h"
#include "catalogue/TQrCode.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

namespace dodediz::jobcli {

namespace {

constexpr double MarginMm = 10; // around the grid, so that any printer reaches every label
constexpr double PaddingMm = 2; // inside each label
constexpr int Dpi = 300;

double Pixels(double mm)
{
    // An inch is 25.4 mm, so at 300 dots the 10 mm margin comes to about 118 pixels.
    return mm * Dpi / 25.4;
}

double Millimetres(double pixels)
{
    return pixels * 25.4 / Dpi;
}

QRectF Pixels(const QRectF& mm)
{
    return QRectF(Pixels(mm.x()), Pixels(mm.y()), Pixels(mm.width()), Pixels(mm.height()));
}

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The name on two lines at the most, the second cut with an ellipsis when
// the name needs more; each line no wider than `width` pixels.
QStringList NameLines(const QString& name, const QFont& font, double width, QPaintDevice* device)
{
    // The device is passed so that the text is measured at the PDF's resolution, the one it is
    // drawn at.
    QTextLayout layout(name, font, device);
    layout.beginLayout();
    QStringList lines;
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(width);
        lines << name.mid(line.textStart(), line.textLength()).trimmed();
        const QString rest = name.mid(line.textStart() + line.textLength()).trimmed();
        if (!rest.isEmpty())
            lines << QFontMetricsF(font, device).elidedText(rest, Qt::ElideRight, width);
    }
    layout.endLayout();
    // A first line that fits nowhere (one long word) is cut too.
    if (!lines.isEmpty())
        lines[0] = QFontMetricsF(font, device).elidedText(lines[0], Qt::ElideRight, width);
    return lines;
}

void DrawCode(QPainter& painter, const TQrCode& code, const QRectF& box)
{
    // The quiet zone on both sides is part of the box, so the white margin a reader needs stays
    // inside it whatever the code's size.
    const int modules = code.Size() + 2 * TQrCode::QuietZone;
    const double module = box.width() / modules;
    painter.fillRect(box, Qt::white);
    // Each row's runs of dark modules as one rectangle each.
    for (int y = 0; y < code.Size(); ++y) {
        for (int x = 0; x < code.Size();) {
            if (!code.Dark(x, y)) {
                ++x;
                continue;
            }
            // A run of dark modules at 2, 3 and 4 ends at 5 and is painted 3 modules wide; the
            // module at x is dark, so end moves past x and the loop advances.
            int end = x;
            while (end < code.Size() && code.Dark(end, y))
                ++end;
            painter.fillRect(QRectF(box.x() + (x + TQrCode::QuietZone) * module,
                                 box.y() + (y + TQrCode::QuietZone) * module, (end - x) * module, module),
                Qt::black);
            x = end;
        }
    }
}

} // namespace

TLabelSheet::TLabelSheet(TPaper paper)
    : FPaper(paper)
{
}

QByteArray TLabelSheet::Pdf(const TCatalogue& catalogue, const QString& title)
{
    FDrawn.clear();
    FLeftOut = 0;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("Dodediz"));
    pdf.setResolution(Dpi);
    const QPageSize size(FPaper == TPaper::Letter ? QPageSize::Letter : QPageSize::A4);
    pdf.setPageSize(size);
    // Without margins the painter's origin is the paper's corner, from which the label boxes are
    // counted.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    const QSizeF page = size.size(QPageSize::Millimeter);
    // On A4, 210 by 297 mm, a label is 190 / 3 = 63.3 mm wide and 277 / 8 = 34.6 mm high.
    const QSizeF label((page.width() - 2 * MarginMm) / Columns, (page.height() - 2 * MarginMm) / Rows);

    QPainter painter(&pdf);
    int slot = 0;
    for (const TCatalogueProduct& product : catalogue.Products) {
        if (product.Link.empty()) {
            ++FLeftOut;
            continue;
        }
        const int onPage = slot % (Columns * Rows);
        // The writer starts on its first page by itself, so only later ones are asked for. Slot 24
        // opens the second page, and slot 25 lies there in column 1, row 0.
        if (slot > 0 && onPage == 0)
            pdf.newPage();
        TDrawn drawn;
        drawn.Page = slot / (Columns * Rows);
        const int column = onPage % Columns;
        const int row = onPage / Columns;
        drawn.Label = QRectF(QPointF(MarginMm + column * label.width(), MarginMm + row * label.height()), label);
        DrawLabel(painter, product, drawn);
        FDrawn.push_back(drawn);
        ++slot;
    }
    // Ends the drawing, which completes the PDF, before the bytes are returned.
    painter.end();
    return bytes;
}

void TLabelSheet::DrawLabel(QPainter& painter, const TCatalogueProduct& product, TDrawn& drawn)
{
    QPaintDevice* device = painter.device();
    const QRectF inside = drawn.Label.adjusted(PaddingMm, PaddingMm, -PaddingMm, -PaddingMm);
    // The code is a square as high as the padded box; on A4 that is 30.6 mm, which leaves 26.7 mm
    // for the text.
    drawn.Code = QRectF(inside.topLeft(), QSizeF(inside.height(), inside.height()));
    const QRectF text(
        drawn.Code.right() + PaddingMm, inside.top(), inside.right() - drawn.Code.right() - PaddingMm, inside.height());

    // A light frame to cut along.
    painter.setPen(QPen(QColor(190, 190, 190), Pixels(0.2)));
    painter.drawRect(Pixels(drawn.Label));
    DrawCode(painter, TQrCode::Encode(product.Link), Pixels(drawn.Code));

    QFont nameFont(QStringLiteral("DejaVu Sans"));
    nameFont.setStyleHint(QFont::SansSerif);
    nameFont.setPointSizeF(8.5);
    nameFont.setBold(true);
    QFont priceFont = nameFont;
    priceFont.setPointSizeF(12);

    painter.setPen(Qt::black);
    painter.setFont(nameFont);
    const QFontMetricsF nameMetrics(nameFont, device);
    const QStringList lines = NameLines(FromUtf8(product.Name), nameFont, Pixels(text.width()), device);
    double y = Pixels(text.top());
    double nameWidth = 0;
    for (const QString& line : lines) {
        // drawText places the baseline, so the ascent is added to put the line's top at y.
        painter.drawText(QPointF(Pixels(text.left()), y + nameMetrics.ascent()), line);
        nameWidth = std::max(nameWidth, nameMetrics.horizontalAdvance(line));
        y += nameMetrics.lineSpacing();
    }
    drawn.NameShown = lines.join(QLatin1Char('\n'));
    drawn.Name = QRectF(text.left(), text.top(), Millimetres(nameWidth), Millimetres(y - Pixels(text.top())));

    painter.setFont(priceFont);
    const QFontMetricsF priceMetrics(priceFont, device);
    const QString price = priceMetrics.elidedText(FromUtf8(product.Price), Qt::ElideRight, Pixels(text.width()));
    // Counted from the bottom, so the price stays in place whether the name takes one line or two.
    const double baseline = Pixels(text.bottom()) - priceMetrics.descent();
    painter.drawText(QPointF(Pixels(text.left()), baseline), price);
    drawn.Price = QRectF(text.left(), Millimetres(baseline - priceMetrics.ascent()),
        Millimetres(priceMetrics.horizontalAdvance(price)), Millimetres(priceMetrics.height()));
}

} // namespace dodediz::jobcli
