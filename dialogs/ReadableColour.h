#pragma once

#include <QColor>

namespace korvalin {

// The contrast of two colours as the Web Content Accessibility Guidelines measure it, from 1
// (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// A colour of the given hue (0 to 359) that can be read as text on `background`: as dark as it
// must be on a light background, as light on a dark one, for a contrast of at least 4.5:1.
QColor readableColour(int hue, const QColor& background);

} // namespace korvalin
