// Window placement in twips over a plain window, with the store in a temporary folder.
#include "app/Placement.h"
#include "support/AppSettings.h"

#include "common/QtPrinters.h"
#include "common/TemporarySettings.h"

#include <QSizeF>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace korvalin;

namespace {

// A window that is only numbers; the screen is 1024 by 768 pixels at 15 twips per pixel
// (96 dpi).
class TwipsWindow : public PlacedWindow {
public:
    float left() const override { return left_; }
    float top() const override { return top_; }
    float width() const override { return width_; }
    float height() const override { return height_; }
    void setLeft(float twips) override { left_ = twips; }
    void setTop(float twips) override { top_ = twips; }
    void setWidth(float twips) override { width_ = twips; }
    void setHeight(float twips) override { height_ = twips; }
    void repaint() override {}
    QSizeF screenSize() const override { return screen; }
    QSizeF logicalDpi() const override { return dpi; }

    float left_ = 0, top_ = 0, width_ = 9600, height_ = 6375;
    QSizeF screen{15360, 11520};
    QSizeF dpi{96, 96};
};

class PlacementTest : public ::testing::Test {
protected:
    void store(const char* top, const char* left, const char* width, const char* height) {
        const char* const keys[] = {"_Top", "_Left", "_Width", "_Height"};
        const char* const values[] = {top, left, width, height};
        for (int i = 0; i < 4; ++i)
            if (values[i])
                SaveAppSetting(keys[i], values[i]);
    }
    TemporarySettings settings_;
};

} // namespace

TEST_F(PlacementTest, FirstStartCentersAtTheDesignSize) {
    TwipsWindow window;
    const RestoredPlacement restored = RestorePlacement(window);
    EXPECT_TRUE(restored.centered);
    EXPECT_FALSE(restored.width || restored.height);
    // (15360 - 9600) / 2 and (11520 - 6375) / 2 with the half twip cut off.
    EXPECT_EQ(window.left_, 2880);
    EXPECT_EQ(window.top_, 2572);
    EXPECT_EQ(window.width_, 9600);
    EXPECT_EQ(window.height_, 6375);
}

TEST_F(PlacementTest, StoredValuesAgainstTheScreen) {
    const struct {
        const char* name;
        const char* top;
        const char* left;
        const char* width;
        const char* height;
        float expectTop, expectLeft, expectWidth, expectHeight;
    } rows[] = {
        {"all fit", "1500", "3000", "12000", "9000", 1500, 3000, 12000, 9000},
        {"top and left 0", "0", "0", "9600", "6375", 0, 0, 9600, 6375},
        // Closed while maximized, the frame lies partly off the screen.
        {"negative left", "1500", "-60", "12000", "9000", 2572, 2880, 9600, 6375},
        {"negative top", "-60", "3000", "12000", "9000", 2572, 2880, 9600, 6375},
        {"top at the screen height", "11520", "3000", "9600", "6375", 2572, 2880, 9600, 6375},
        {"left at the screen width", "1500", "15360", "9600", "6375", 2572, 2880, 9600, 6375},
        // Less than half a pixel above the bottom and left of the right edge: on whole pixels
        // the window would begin below and right of the screen, with nothing of its title
        // bar to take it by.
        {"top just above the screen bottom", "11519", "15359", "9600", "6375", 2572, 2880, 9600,
         6375},
        {"top in the screen's last pixel row", "11505", "15345", "9600", "6375", 11505, 15345, 9600,
         6375},
        {"bottom at the screen bottom", "5145", "5760", "9600", "6375", 5145, 5760, 9600, 6375},
        // One twip too tall or too wide: the position holds, that size stays as it was.
        {"one twip too tall", "5145", "3000", "12000", "6376", 5145, 3000, 12000, 6375},
        {"one twip too wide", "1500", "5760", "9601", "9000", 1500, 5760, 9600, 9000},
        // After the screen resolution was lowered.
        {"size no longer fits", "1500", "3000", "30000", "20000", 1500, 3000, 9600, 6375},
        // The layout sets a smaller width back; the placement applies it as stored.
        {"smaller than designed", "1500", "3000", "4000", "3000", 1500, 3000, 4000, 3000},
        {"size 0", "1500", "3000", "0", "0", 1500, 3000, 9600, 6375},
        {"size negative", "1500", "3000", "-1", "-1", 1500, 3000, 9600, 6375},
        {"only a position", "1500", "3000", nullptr, nullptr, 1500, 3000, 9600, 6375},
        {"only a size", nullptr, nullptr, "12000", "9000", 2572, 2880, 9600, 6375},
        // A value that is not a number (edited by hand) counts as missing.
        {"top not a number", "abc", "3000", "12000", "9000", 2572, 2880, 9600, 6375},
        {"left empty", "1500", "", "12000", "9000", 2572, 2880, 9600, 6375},
        {"width not a number", "1500", "3000", "12 000", "9000", 1500, 3000, 9600, 9000},
        {"height not a number", "1500", "3000", "12000", "9000x", 1500, 3000, 12000, 6375},
        {"height beyond single", "1500", "3000", "12000", "1e39", 1500, 3000, 12000, 6375},
        {"not a number at all", "nan", "nan", "nan", "nan", 2572, 2880, 9600, 6375},
        {"fractional", "1500.5", "3000.25", "9999.75", "7000.5", 1500.5, 3000.25, 9999.75, 7000.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TemporarySettings fresh;
        store(row.top, row.left, row.width, row.height);
        TwipsWindow window;
        window.left_ = window.top_ = -999;
        RestorePlacement(window);
        EXPECT_EQ(window.top_, row.expectTop);
        EXPECT_EQ(window.left_, row.expectLeft);
        EXPECT_EQ(window.width_, row.expectWidth);
        EXPECT_EQ(window.height_, row.expectHeight);
    }
}

// A stored position is taken only where some of the title bar lies on the screen on the
// pixels the window gets, whatever the dpi: rounding must not push it out.
TEST_F(PlacementTest, SomeOfTheTitleBarOnTheScreen) {
    const struct {
        const char* name;
        double dpi;
        const char* top;
        const char* left;
        bool restored;
    } rows[] = {
        {"96 dpi, top rounds to the last row", 96, "11512", "3000", true},
        {"96 dpi, top rounds below the screen", 96, "11513", "3000", false},
        {"96 dpi, left rounds to the last column", 96, "1500", "15352", true},
        {"96 dpi, left rounds beyond the screen", 96, "1500", "15353", false},
        // 10 twips per pixel: the screen is 10240 by 7680 twips.
        {"144 dpi, top in the last row", 144, "7674", "3000", true},
        {"144 dpi, top rounds below the screen", 144, "7675", "3000", false},
        {"144 dpi, left rounds beyond the screen", 144, "1500", "10235", false},
        // 13.09 twips per pixel: 767.5 pixels are 10047.3 twips, the screen 10053.8.
        {"110 dpi, top rounds to the last row", 110, "10047", "3000", true},
        {"110 dpi, top rounds below the screen", 110, "10048", "3000", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TemporarySettings fresh;
        store(row.top, row.left, "9600", "6375");
        TwipsWindow window;
        window.dpi = QSizeF(row.dpi, row.dpi);
        window.screen = QSizeF(1024 * 1440.0 / row.dpi, 768 * 1440.0 / row.dpi);
        const RestoredPlacement restored = RestorePlacement(window);
        EXPECT_EQ(restored.centered, !row.restored);
        if (row.restored) {
            EXPECT_EQ(window.top_, QString(row.top).toFloat());
            EXPECT_EQ(window.left_, QString(row.left).toFloat());
        } else {
            EXPECT_EQ(window.left_, std::trunc(std::nearbyint(window.screen.width() - 9600) / 2));
        }
    }
}

TEST_F(PlacementTest, SaveThenRestoreGivesTheSameWindow) {
    const struct {
        float top, left, width, height;
        const char* storedTop; // the text form of the top
    } rows[] = {
        {1500, 3000, 12000, 9000, "1500"},
        {0, 0, 15360, 11520, "0"},
        {11505, 15345, 15, 15, "11505"},
        // Twips at 110 dpi are fractions; they come back to the last bit.
        {static_cast<float>(37 * 1440.0 / 110), static_cast<float>(101 * 1440.0 / 110),
         static_cast<float>(700 * 1440.0 / 110), static_cast<float>(500 * 1440.0 / 110),
         "484.36365"},
    };
    for (const auto& row : rows) {
        TemporarySettings fresh;
        TwipsWindow closed;
        closed.top_ = row.top;
        closed.left_ = row.left;
        closed.width_ = row.width;
        closed.height_ = row.height;
        SavePlacement(closed);
        EXPECT_EQ(GetAppSetting("_Top"), row.storedTop);

        TwipsWindow opened;
        const RestoredPlacement restored = RestorePlacement(opened);
        EXPECT_FALSE(restored.centered);
        EXPECT_TRUE(restored.width);
        EXPECT_TRUE(restored.height);
        EXPECT_EQ(opened.top_, row.top);
        EXPECT_EQ(opened.left_, row.left);
        EXPECT_EQ(opened.width_, row.width);
        EXPECT_EQ(opened.height_, row.height);
    }
}

TEST(SingleText, ShortestTextThatReadsBack) {
    const struct {
        float value;
        const char* text;
    } rows[] = {
        {4485, "4485"},        {-1, "-1"},   {0, "0"},
        {115200, "115200"},    {-60, "-60"}, {0.5f, "0.5"},
        {1500.25f, "1500.25"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SingleText(row.value), row.text) << row.value;
    for (float value : {static_cast<float>(1.0 / 3.0), 13.090909f, 1e-7f, 3.4e38f}) {
        bool ok = false;
        EXPECT_EQ(SingleText(value).toFloat(&ok), value) << SingleText(value).toStdString();
        EXPECT_TRUE(ok);
    }
}

TEST(CenterForm, RoundsHalvesToEvenThenCutsTowardZero) {
    const struct {
        float screen;
        float window;
        float expected;
    } rows[] = {
        {15360, 9600, 2880},
        {11520, 6375, 2572}, // 5145 / 2
        {100, 98.6f, 0},     // 1.4 rounds to 1, 1 / 2 is 0
        {100, 98.4f, 1},     // 1.6 rounds to 2
        {100, 98.5f, 1},     // 1.5 rounds to 2, the even neighbour
        {100, 97.5f, 1},     // 2.5 rounds to 2, the even neighbour
        {100, 96.5f, 2},     // 3.5 rounds to 4
        {100, 100, 0},
        // Larger than the screen: negative, and -1 / 2 is 0, not -1.
        {100, 101, 0},
        {100, 103, -1},
        {100, 102.5f, -1}, // -2.5 rounds to -2
        {100, 103.5f, -2}, // -3.5 rounds to -4
        {15360, 30720, -7680},
    };
    for (const auto& row : rows) {
        TwipsWindow window;
        window.screen = QSizeF(row.screen, row.screen + 1000);
        window.width_ = row.window;
        window.height_ = row.window + 1000;
        CenterForm(window);
        EXPECT_EQ(window.left_, row.expected) << row.screen << " - " << row.window;
        EXPECT_EQ(window.top_, row.expected) << row.screen << " - " << row.window;
        EXPECT_EQ(window.width_, row.window) << "the size stays";
    }
}
