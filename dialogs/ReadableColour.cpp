/*
 * Measures the contrast of two colours from their WCAG relative luminance, and searches a ramp of
 * HSL lightness for a text colour of a given hue that reaches 4.5:1 on a background.
 */
#include "ReadableColour.h"

#include <algorithm>
#include <cmath>

namespace korvalin {

namespace {

constexpr double kReadable = 4.5;

// Turns an sRGB channel from 0 to 1 into linear light before the three channels are weighted into
// luminance.
double channel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 added to both sides keeps the ratio finite on pure black and caps it at 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableColour(int hue, const QColor& background) {
    // Black and white are the ends; at least one of them reads on any background.
    const bool darker =
        contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background);
    constexpr int kSaturation = 200;
    // From mid lightness, steps of 4 go toward black on a light background or toward white on a
    // dark one; the first colour to reach kReadable, the least extreme that reads, is returned.
    for (int lightness = 128; lightness >= 0 && lightness <= 255; lightness += darker ? -4 : 4) {
        const QColor colour = QColor::fromHsl(hue, kSaturation, lightness);
        if (contrastRatio(colour, background) >= kReadable)
            return colour;
    }
    // When no step passes, the end that reads is returned.
    return darker ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace korvalin
