// Small helpers shared by the control tests.
#pragma once

#include "TColor.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <ostream>

namespace xitest {

// A pixel as 0xRRGGBB, easy to compare with literal values.
inline unsigned Px(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; }

// The Qt pixel value of a plain TColor, without alpha.
inline unsigned Rgb(TColor c) { return Xi::PlainToRgb(c) & 0xFFFFFFu; }

// Bounding box of the pixels that have exactly `rgb` (0xRRGGBB); empty if none.
inline QRect BoundsOf(const QImage& img, unsigned rgb) {
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (Px(img, x, y) == rgb) r |= QRect(x, y, 1, 1);
    return r;
}

inline int CountOf(const QImage& img, unsigned rgb) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (Px(img, x, y) == rgb) ++n;
    return n;
}

}  // namespace xitest

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE
