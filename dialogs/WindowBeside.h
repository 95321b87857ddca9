#pragma once

#include <QRect>
#include <QSize>

namespace korvalin {

// Where a window of `size` goes so that it does not cover `main`, both with their frames, on
// the screen's available area `screen`: to the right of it, else to the left, else below, else
// above, at its full size (at most the screen's). Where no side has that much room, on the side
// with the most, shrunk to it as far as `minimum` allows; where no side holds even `minimum`,
// at its full size where it covers the least of `main`. It keeps to the screen throughout.
QRect windowBeside(const QRect& screen, const QRect& main, const QSize& size, const QSize& minimum);

} // namespace korvalin
