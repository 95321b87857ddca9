// The maker's word mark keeps its whole name in any face: without Arial or Liberation Sans the
// desktop's wider fonts must not cut it off.
#include "resources/Pictures.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

using namespace korvalin;

namespace {

// The rightmost column in which the name's white shows, between `left` and the right edge, in
// the blue band above the orange bar; -1 without one.
int lastColumnOfTheName(const QImage& image, int left) {
    const int band = int(image.height() * 0.86);
    for (int x = image.width() - 1; x >= left; --x) {
        for (int y = 0; y < band; ++y) {
            if (qGray(image.pixel(x, y)) > 200)
                return x;
        }
    }
    return -1;
}

} // namespace

TEST(MakerLogo, TheWholeNameFitsInAnyFace) {
    // The window's logo at 96 and at 192 dots per inch.
    const QSize sizes[] = {{128, 21}, {256, 42}};
    for (const char* family : {"Liberation Sans", "DejaVu Sans", "DejaVu Serif"}) {
        ASSERT_TRUE(QFontDatabase::hasFamily(family)) << family << " (scripts/install-deps.sh)";
        QFont face(family);
        face.setBold(true);
        for (const QSize& size : sizes) {
            const QImage logo = makerLogo(size, face).toImage();
            const int h = logo.height();
            const int last = lastColumnOfTheName(logo, int(h * 1.1));
            // It ends before the margin at the right edge, and is not shrunk to a speck.
            EXPECT_LT(last, logo.width() - int(h * 0.1)) << family << ' ' << size.width();
            EXPECT_GT(last, logo.width() * 3 / 4) << family << ' ' << size.width();
        }
    }
}

TEST(MakerLogo, TheFaceIsArialsWidthsWhereInstalledElseTheDesktops) {
    const QFont face = brandFont();
    EXPECT_TRUE(face.bold());
    if (QFontDatabase::hasFamily("Arial") || QFontDatabase::hasFamily("Liberation Sans"))
        EXPECT_TRUE(face.family() == "Arial" || face.family() == "Liberation Sans")
            << face.family().toStdString();
    else
        EXPECT_EQ(face.family(), QGuiApplication::font().family());
}
