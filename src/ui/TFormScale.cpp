/*
 * Turns the desktop's font size into one factor, fixed at construction, by which lengths, points,
 * sizes and rectangles are multiplied.
 */
#include "ui/TFormScale.h"

#include <QApplication>
#include <QFont>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace dodediz {

// NaN and infinity become 1: std::clamp alone would let NaN through.
TFormScale::TFormScale(double factor)
    : FFactor(std::isfinite(factor) ? std::clamp(factor, 1.0, MaxFactor) : 1.0)
{
}

TFormScale TFormScale::ForDesktopFont(const QFont& font, double dotsPerInch)
{
    double points = font.pointSizeF();
    // Qt reports -1 points for a font sized in pixels; 12 pixels at 96 dpi give 9 points, so
    // factor 1.
    if (points <= 0 && font.pixelSize() > 0 && dotsPerInch > 0)
        points = font.pixelSize() * 72.0 / dotsPerInch;
    return TFormScale(points / ReferencePointSize);
}

TFormScale TFormScale::FromDesktop()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return ForDesktopFont(QApplication::font(), screen ? screen->logicalDotsPerInchY() : 96.0);
}

int TFormScale::Scaled(int length) const
{
    return static_cast<int>(std::lround(length * FFactor));
}

QPoint TFormScale::Scaled(QPoint point) const
{
    return QPoint(Scaled(point.x()), Scaled(point.y()));
}

QSize TFormScale::Scaled(QSize size) const
{
    return QSize(Scaled(size.width()), Scaled(size.height()));
}

QRect TFormScale::Scaled(const QRect& rect) const
{
    // At factor 1.5, x 1 and width 1 give edges 2 and 3, so a neighbour at x 2 starts at 3.
    const int left = Scaled(rect.x());
    const int top = Scaled(rect.y());
    return QRect(left, top, Scaled(rect.x() + rect.width()) - left, Scaled(rect.y() + rect.height()) - top);
}

} // namespace dodediz
