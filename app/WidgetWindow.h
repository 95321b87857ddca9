#pragma once

#include "Placement.h"

#include <QSizeF>

class QWidget;

namespace korvalin {

class Platform;

// A top-level widget in twips at the platform's logical dpi. Its outer rectangle includes
// the frame as far as the window system has reported it (nothing before it is shown).
class WidgetWindow : public PlacedWindow {
public:
    WidgetWindow(QWidget& widget, const Platform& platform);

    float left() const override;
    float top() const override;
    float width() const override;
    float height() const override;
    void setLeft(float twips) override;
    void setTop(float twips) override;
    void setWidth(float twips) override;
    void setHeight(float twips) override;
    void repaint() override;
    QSizeF screenSize() const override;
    QSizeF logicalDpi() const override { return QSizeF(dpiX_, dpiY_); }

    float toTwipsX(int pixels) const;
    float toTwipsY(int pixels) const;

private:
    QWidget& widget_;
    const Platform& platform_;
    double dpiX_;
    double dpiY_;
};

// CenterForm for a top-level widget: centred, frame included, on the screen the platform
// reports.
void centerWidget(QWidget& widget, const Platform& platform);

} // namespace korvalin
