#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QFont;

namespace dodediz {

// How much larger than their drawn size the windows are laid out: the
// desktop's font size over the size the pixel layout was drawn for, so a
// seller who sets a larger desktop font gets a window that grows with it.
// Never below 1: at the usual desktop size the windows are as drawn.
class TFormScale {
public:
    // The desktop font size (points) at which the windows are exactly as drawn:
    // what Qt gives on a plain desktop without a theme of its own.
    static constexpr double ReferencePointSize = 9;
    // The windows' own font size at that desktop size.
    static constexpr double LayoutPointSize = 8;
    // A desktop font of absurd size still gives a window one can place.
    static constexpr double MaxFactor = 4;

    explicit TFormScale(double factor = 1);

    // The factor for a desktop font; a font sized in pixels counts at the
    // given dots per inch.
    static TFormScale ForDesktopFont(const QFont& font, double dotsPerInch = 96);
    // The factor for the application's font, which is the desktop's.
    static TFormScale FromDesktop();

    double Factor() const { return FFactor; }

    int Scaled(int length) const;
    QPoint Scaled(QPoint point) const;
    QSize Scaled(QSize size) const;
    // Edges are scaled, not the size, so that controls that meet or line up
    // in the drawn layout still do.
    QRect Scaled(const QRect& rect) const;

private:
    double FFactor;
};

} // namespace dodediz
