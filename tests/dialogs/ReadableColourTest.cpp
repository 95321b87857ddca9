// Colours for text on a palette's background: readable on light and on dark ones.
#include "dialogs/ReadableColour.h"

#include <QColor>

#include <gtest/gtest.h>

using namespace korvalin;

TEST(ReadableColour, ContrastAsTheGuidelinesMeasureIt) {
    EXPECT_DOUBLE_EQ(contrastRatio(Qt::black, Qt::white), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio(Qt::white, Qt::black), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio(QColor("#777777"), QColor("#777777")), 1.0);
    EXPECT_NEAR(contrastRatio(QColor("#767676"), Qt::white), 4.54, 0.01);
}

TEST(ReadableColour, RedAndGreenReadOnLightAndDarkBackgrounds) {
    const struct {
        const char* name;
        QColor background;
        bool dark;
    } rows[] = {
        {"white", Qt::white, false},
        {"Fusion's base", QColor("#ffffff"), false},
        {"a light grey window", QColor("#efefef"), false},
        {"a mid grey", QColor("#808080"), false},
        {"a dark theme's base", QColor("#232629"), true},
        {"a dark blue", QColor("#1e2a44"), true},
        {"black", Qt::black, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const int hue : {0, 120}) {
            const QColor colour = readableColour(hue, row.background);
            EXPECT_GE(contrastRatio(colour, row.background), 4.5) << hue;
            EXPECT_EQ(colour.hslHue(), hue) << colour.name().toStdString();
            // As dark as it must be on a light background, as light on a dark one.
            EXPECT_EQ(colour.lightness() > row.background.lightness(), row.dark)
                << colour.name().toStdString();
        }
    }
}
