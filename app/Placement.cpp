#include "Placement.h"

#include "support/AppSettings.h"
#include "support/Twips.h"

#include <QRect>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace korvalin {

namespace {

const QString kTop = QStringLiteral("_Top");
const QString kLeft = QStringLiteral("_Left");
const QString kWidth = QStringLiteral("_Width");
const QString kHeight = QStringLiteral("_Height");

float storedSingle(const QString& key) {
    bool ok = false;
    const float value = GetAppSetting(key, QStringLiteral("-1")).toFloat(&ok);
    return ok ? value : -1.0f; // not a number (a hand-edited store): as if missing
}

// A float to a 32-bit integer: to nearest, halves to even; beyond the range, its end.
qint32 roundToInt32(float value) {
    if (std::isnan(value))
        return 0;
    const double rounded = std::nearbyint(static_cast<double>(value));
    if (rounded <= std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    if (rounded >= std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    return static_cast<qint32>(rounded);
}

float screenWidth(const PlacedWindow& window) {
    return static_cast<float>(window.screenSize().width());
}

float screenHeight(const PlacedWindow& window) {
    return static_cast<float>(window.screenSize().height());
}

// The strip along the top of the outer frame where the title bar lies. Desktops draw it at
// different heights; some of it on the screen is enough to take the window by it.
constexpr float kTitleBarTwips = 300;

// Whether some of the title bar of a window at this top left corner lies on the screen, on the
// pixels the window gets: a position just inside the screen's edge may round to the first
// pixel beyond it.
bool titleBarOnScreen(const PlacedWindow& window, float left, float top) {
    const QSizeF dpi = window.logicalDpi();
    const auto x = [&](float twips) { return twipsToPixels(twips, dpi.width()); };
    const auto y = [&](float twips) { return twipsToPixels(twips, dpi.height()); };
    const QRect titleBar(x(left), y(top), std::max(1, x(window.width())),
                         std::max(1, y(kTitleBarTwips)));
    const QRect screen(0, 0, x(screenWidth(window)), y(screenHeight(window)));
    return titleBar.intersects(screen);
}

} // namespace

QString SingleText(float value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

void SavePlacement(const PlacedWindow& window) {
    SaveAppSetting(kTop, SingleText(window.top()));
    SaveAppSetting(kLeft, SingleText(window.left()));
    SaveAppSetting(kWidth, SingleText(window.width()));
    SaveAppSetting(kHeight, SingleText(window.height()));
}

RestoredPlacement RestorePlacement(PlacedWindow& window) {
    const float top = storedSingle(kTop);
    const float left = storedSingle(kLeft);
    const float width = storedSingle(kWidth);
    const float height = storedSingle(kHeight);
    RestoredPlacement restored;
    if (top >= 0 && top < screenHeight(window) && left >= 0 && left < screenWidth(window) &&
        titleBarOnScreen(window, left, top)) {
        window.setTop(top);
        window.setLeft(left);
        window.repaint();
        const float bottom = top + height;
        if (height > 0 && bottom <= screenHeight(window)) {
            window.setHeight(height);
            window.repaint();
            restored.height = true;
        }
        const float right = left + width;
        if (width > 0 && right <= screenWidth(window)) {
            window.setWidth(width);
            window.repaint();
            restored.width = true;
        }
    } else {
        CenterForm(window);
        window.repaint();
        restored.centered = true;
    }
    return restored;
}

void CenterForm(PlacedWindow& window) {
    // The integer division truncates toward zero: -3 / 2 is -1.
    window.setLeft(static_cast<float>(roundToInt32(screenWidth(window) - window.width()) / 2));
    window.setTop(static_cast<float>(roundToInt32(screenHeight(window) - window.height()) / 2));
}

} // namespace korvalin
