/*
 * Adapts a top-level QWidget to PlacedWindow. Reads go through the widget's frame geometry in
 * pixels and become twips at the dpi taken from the platform at construction. Writes turn twips
 * back into pixels: the setters move the frame's corner and resize the client area net of the
 * current frame. centerWidget wraps a widget this way just long enough for CenterForm.
 */
#include "WidgetWindow.h"

#include "platform/Platform.h"
#include "support/Twips.h"

#include <QWidget>

namespace korvalin {

WidgetWindow::WidgetWindow(QWidget& widget, const Platform& platform)
    : widget_(widget), platform_(platform) {
    // The dpi is read once here, so every later conversion in either direction uses this value.
    const QSizeF dpi = platform.logicalDpi();
    dpiX_ = dpi.width();
    dpiY_ = dpi.height();
}

float WidgetWindow::toTwipsX(int pixels) const {
    // 1440 twips to the inch: at 96 dpi, 96 pixels give 1440 twips.
    return static_cast<float>(pixels * 1440.0 / dpiX_);
}

float WidgetWindow::toTwipsY(int pixels) const {
    return static_cast<float>(pixels * 1440.0 / dpiY_);
}

float WidgetWindow::left() const {
    return toTwipsX(widget_.frameGeometry().x());
}

float WidgetWindow::top() const {
    return toTwipsY(widget_.frameGeometry().y());
}

float WidgetWindow::width() const {
    return toTwipsX(widget_.frameGeometry().width());
}

float WidgetWindow::height() const {
    return toTwipsY(widget_.frameGeometry().height());
}

// A top-level widget's position is that of its frame.
void WidgetWindow::setLeft(float twips) {
    widget_.move(twipsToPixels(twips, dpiX_), widget_.pos().y());
}

void WidgetWindow::setTop(float twips) {
    widget_.move(widget_.pos().x(), twipsToPixels(twips, dpiY_));
}

// Its size is that of the client area: the frame comes off.
void WidgetWindow::setWidth(float twips) {
    // If twipsToPixels gives 100 and the frame is 8 pixels wide, the client becomes 92 pixels
    // wide.
    const int frame = widget_.frameGeometry().width() - widget_.width();
    widget_.resize(twipsToPixels(twips, dpiX_) - frame, widget_.height());
}

void WidgetWindow::setHeight(float twips) {
    const int frame = widget_.frameGeometry().height() - widget_.height();
    widget_.resize(widget_.width(), twipsToPixels(twips, dpiY_) - frame);
}

void WidgetWindow::repaint() {
    widget_.update();
}

QSizeF WidgetWindow::screenSize() const {
    const QSize pixels = platform_.screenSize();
    return QSizeF(toTwipsX(pixels.width()), toTwipsY(pixels.height()));
}

void centerWidget(QWidget& widget, const Platform& platform) {
    WidgetWindow window(widget, platform);
    CenterForm(window);
}

} // namespace korvalin
