// The program itself on a virtual X display without a window manager: it reopens where the
// close box left it, "&Ende" stores nothing, and a first start shows the backup warning over
// the painted window. Each test has a display and a home folder of its own.
#include <QRect>
#include <QTest>

#include "common/VirtualDisplay.h"
#include "common/XvfbProgram.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using korvalin::test::VirtualDisplay;

const QString kTitle = QStringLiteral("Korvalin");

// The largest of the four strips of the window above, below, left and right of the box.
QRect largestStripBeside(const QRect& window, const QRect& box) {
    const QRect strips[] = {
        QRect(QPoint(window.left(), window.top()), QPoint(window.right(), box.top() - 1)),
        QRect(QPoint(window.left(), box.bottom() + 1), QPoint(window.right(), window.bottom())),
        QRect(QPoint(window.left(), window.top()), QPoint(box.left() - 1, window.bottom())),
        QRect(QPoint(box.right() + 1, window.top()), QPoint(window.right(), window.bottom())),
    };
    QRect largest;
    for (const QRect& strip : strips)
        if (strip.isValid() && strip.width() * strip.height() > largest.width() * largest.height())
            largest = strip;
    return largest;
}

using XvfbPlacementTest = korvalin::test::XvfbProgramTest;

} // namespace

TEST_F(XvfbPlacementTest, FirstStartWarnsOverThePaintedWindow) {
    startProgram();
    std::optional<VirtualDisplay::Window> box;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bool(box = display_.find(kTitle, true)); }, kTimeoutMs));
    // Behind the box: the main window, centered on the 1280 x 1024 screen, already painted.
    const QList<VirtualDisplay::Window> stack = display_.windows();
    qsizetype mainAt = -1, boxAt = -1;
    for (qsizetype i = 0; i < stack.size(); ++i) {
        if (stack[i].id == box->id)
            boxAt = i;
        else if (stack[i].title == kTitle)
            mainAt = i;
    }
    ASSERT_GE(mainAt, 0);
    EXPECT_LT(mainAt, boxAt) << "the box lies over the main window";
    const QRect main = stack[mainAt].geometry;
    EXPECT_EQ(main, QRect(320, 299, 640, 425));
    // The largest part of the main window that the box leaves free shows frames, captions
    // and buttons: more than the single colour of a window not yet painted.
    const QRect free = largestStripBeside(main, box->geometry);
    ASSERT_GE(free.height() * free.width(), 40 * 40);
    EXPECT_GE(display_.colours(free), 8) << "painted";
    EXPECT_EQ(setting("ShowOnceWarning"), "(missing)") << "written only once the box is closed";

    display_.close(box->id);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return setting("ShowOnceWarning") == "4.5.12"; }, kTimeoutMs));
    EXPECT_FALSE(display_.find(kTitle, true));
    closeProgram(stack[mainAt].id);
    // 1280 x 1024 pixels are 19200 x 15360 twips: (19200 - 9600) / 2 and (15360 - 6375) / 2.
    EXPECT_EQ(setting("_Left"), "4800");
    EXPECT_EQ(setting("_Top"), "4485"); // 4492 twips were 299 pixels
    EXPECT_EQ(setting("_Width"), "9600");
    EXPECT_EQ(setting("_Height"), "6375");
}

TEST_F(XvfbPlacementTest, ReopensWhereTheCloseBoxLeftIt) {
    storeSettings("ShowOnceWarning=4.5.12\n_Top=1500\n_Left=3000\n_Width=12000\n_Height=9000\n");
    startProgram();
    VirtualDisplay::Window main = mainWindow();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (main = mainWindow()).geometry == QRect(200, 100, 800, 600); }, kTimeoutMs))
        << "stored placement";

    const QRect movedTo(260, 140, 700, 500);
    display_.place(main.id, movedTo);
    closeProgram(main.id);
    EXPECT_EQ(setting("_Left"), "3900");
    EXPECT_EQ(setting("_Top"), "2100");
    EXPECT_EQ(setting("_Width"), "10500");
    EXPECT_EQ(setting("_Height"), "7500");

    startProgram();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return (main = mainWindow()).geometry == movedTo; }, kTimeoutMs));
    EXPECT_EQ(main.geometry, movedTo);
    EXPECT_FALSE(display_.find(kTitle, true)) << "no warning: this version has been started before";
    closeProgram(main.id);
}

TEST_F(XvfbPlacementTest, EndStoresNothing) {
    storeSettings("ShowOnceWarning=4.5.12\n_Top=1500\n_Left=3000\n_Width=9600\n_Height=6375\n");
    startProgram();
    VirtualDisplay::Window main = mainWindow();
    display_.place(main.id, QRect(300, 200, 640, 425));
    // "&Ende" at the design size: 600 and 354 pixels into the window.
    ASSERT_TRUE(display_.click(QPoint(300 + 600, 200 + 354)));
    ASSERT_TRUE(program_->waitForFinished(kTimeoutMs)) << "\"&Ende\" ends the program";
    EXPECT_EQ(program_->exitCode(), 0);
    EXPECT_EQ(setting("_Left"), "3000");
    EXPECT_EQ(setting("_Top"), "1500");
}
