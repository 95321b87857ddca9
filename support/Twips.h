#pragma once

#include <QRect>
#include <QtMath>

namespace korvalin {

// Design geometry is kept in twips (1/1440 inch); pixels follow the screen's logical dpi.
inline int twipsToPixels(double twips, double dpi) {
    return qRound(twips * dpi / 1440.0);
}

inline QRect twipsToPixels(const QRectF& twips, double dpiX, double dpiY) {
    return QRect(twipsToPixels(twips.x(), dpiX), twipsToPixels(twips.y(), dpiY),
                 twipsToPixels(twips.width(), dpiX), twipsToPixels(twips.height(), dpiY));
}

} // namespace korvalin
