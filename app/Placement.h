#pragma once

#include <QSizeF>
#include <QString>

namespace korvalin {

// A window as the placement sees it: its outer rectangle (frame included) in twips, in
// screen coordinates, the size of the screen in twips, read anew on every call, and the
// screen's logical dpi, at which the window is placed on whole pixels.
class PlacedWindow {
public:
    virtual ~PlacedWindow() = default;
    virtual float left() const = 0;
    virtual float top() const = 0;
    virtual float width() const = 0;
    virtual float height() const = 0;
    virtual void setLeft(float twips) = 0;
    virtual void setTop(float twips) = 0;
    virtual void setWidth(float twips) = 0;
    virtual void setHeight(float twips) = 0;
    virtual void repaint() = 0;
    virtual QSizeF screenSize() const = 0;
    virtual QSizeF logicalDpi() const = 0;
};

// What RestorePlacement did to the window.
struct RestoredPlacement {
    bool centered = false; // no usable stored position: centered at the size it had
    bool width = false;    // the stored width was applied
    bool height = false;   // the stored height was applied
};

// Stores the window's top, left, width and height as "_Top", "_Left", "_Width", "_Height".
void SavePlacement(const PlacedWindow& window);

// Applies the stored placement where it fits the screen and some of the window's title bar
// lies on it, or centers the window. A stored value that is not a number counts as missing.
RestoredPlacement RestorePlacement(PlacedWindow& window);

// Centers the window on the screen at its current size; a window larger than the screen
// gets a negative left or top.
void CenterForm(PlacedWindow& window);

// The text a placement value is stored as: the shortest that reads back as the same
// single-precision number, so whole twips are plain integers.
QString SingleText(float value);

} // namespace korvalin
