// Where the preview opens beside the main window: screen, main window and preview size in, the
// preview's place out.
#include "dialogs/WindowBeside.h"

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace korvalin;

// Defined in Qt's namespace so that gtest finds PrintTo through argument-dependent lookup and
// prints a failed QRect comparison as (x, y, w x h).
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << '(' << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}
QT_END_NAMESPACE

TEST(WindowBeside, RightLeftBelowAboveThenShrunkThenCoveringTheLeast) {
    const QRect fullHd(0, 0, 1920, 1080);
    const QSize preview(800, 640);
    // The smallest preview size a side must hold before the preview is placed there, shrunk if
    // need be.
    const QSize minimum(400, 300);
    // Worked cases: beside a main window at x 1000, width 800, the right side has 120 pixels, so
    // the preview goes left at 1000 - 800 = 200. Low on the screen, its top is pulled up to 1080 -
    // 640 = 440. Between 300 and 600 there are 480 pixels below and 300 above, so it shrinks to
    // height 480 below.
    const struct {
        const char* name;
        QRect screen;
        QRect main;
        QSize size;
        QRect expected;
    } rows[] = {
        {"to the right, level with it",
         fullHd,
         {100, 100, 600, 400},
         preview,
         {700, 100, 800, 640}},
        {"to the left where the right is too narrow",
         fullHd,
         {1000, 100, 800, 400},
         preview,
         {200, 100, 800, 640}},
        {"kept on the screen at the bottom",
         fullHd,
         {100, 700, 600, 380},
         preview,
         {700, 440, 800, 640}},
        {"below a window as wide as the screen",
         fullHd,
         {0, 100, 1920, 300},
         preview,
         {0, 400, 800, 640}},
        {"above a window low on the screen",
         fullHd,
         {0, 700, 1920, 300},
         preview,
         {0, 60, 800, 640}},
        {"shrunk below, where there is more room than above",
         fullHd,
         {0, 300, 1920, 300},
         preview,
         {0, 600, 800, 480}},
        {"shrunk on the side with the most room, on a second screen",
         {1920, 0, 1280, 1024},
         {2000, 50, 500, 400},
         preview,
         {2000, 450, 800, 574}},
        {"no larger than the screen",
         {0, 0, 800, 600},
         {0, 0, 100, 100},
         {1000, 1000},
         {100, 0, 700, 600}},
        {"over it where no side holds even the smallest size",
         {0, 0, 1024, 768},
         {112, 84, 800, 600},
         preview,
         {224, 84, 800, 640}},
        {"a main window off the screen covers none of it",
         fullHd,
         {-900, 100, 600, 400},
         preview,
         {0, 100, 800, 640}},
    };
    for (const auto& row : rows) {
        const QRect place = windowBeside(row.screen, row.main, row.size, minimum);
        EXPECT_EQ(place, row.expected) << row.name;
        // Every result, including the one that overlaps the main window, must lie wholly on the
        // screen.
        EXPECT_TRUE(row.screen.contains(place)) << row.name;
    }
}
