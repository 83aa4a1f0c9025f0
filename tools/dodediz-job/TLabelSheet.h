#pragma once

#include "platform/SystemPaper.h"

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace dodediz {
struct TCatalogue;
struct TCatalogueProduct;
} // namespace dodediz

namespace dodediz::jobcli {

// Price labels for a sheet of paper: three across and eight down, each with
// the product's name (on two lines at the most, cut with an ellipsis where
// it does not fit), its price and the QR code of its Payment Link, in the
// catalogue's order; products without a link are left out. Drawn with Qt's
// PDF writer, which needs a QGuiApplication (the offscreen platform serves).
class TLabelSheet {
public:
    // Where a label's parts were drawn, in millimetres from the page's top
    // left corner, for checks.
    struct TDrawn {
        int Page = 0;
        QRectF Label;
        QRectF Code;
        QRectF Name; // the box the name's lines take
        QRectF Price;
        QString NameShown; // the name as drawn, its lines joined by a line feed
    };

    static constexpr int Columns = 3;
    static constexpr int Rows = 8;

    explicit TLabelSheet(TPaper paper);

    // The PDF of the catalogue's labels, titled `title`.
    QByteArray Pdf(const TCatalogue& catalogue, const QString& title);

    const std::vector<TDrawn>& Drawn() const { return FDrawn; }
    // Products left out: they have no Payment Link.
    int LeftOut() const { return FLeftOut; }

private:
    // Draws the product's label in the box `drawn` names, and notes where
    // its parts went.
    void DrawLabel(QPainter& painter, const TCatalogueProduct& product, TDrawn& drawn);

    TPaper FPaper;
    std::vector<TDrawn> FDrawn;
    int FLeftOut = 0;
};

} // namespace dodediz::jobcli
