// The real main window offscreen: its controls follow its size, it keeps its place between
// starts, and it warns once per version. The store lives in a temporary folder.
#include "app/Form1.h"
#include "app/Placement.h"
#include "platform/FakePlatform.h"
#include "support/AppSettings.h"
#include "support/ProgramIdentity.h"

#include "common/QtPrinters.h"
#include "common/TemporarySettings.h"
#include "common/Waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace korvalin;

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

namespace {

// Calls back while a message box is open, to look at the window behind it.
class WatchingPlatform : public FakePlatform {
public:
    MessageAnswer messageBox(const QString& text, const QString& caption, MessageButtons buttons,
                             MessageIcon icon) override {
        if (onMessage)
            onMessage();
        return FakePlatform::messageBox(text, caption, buttons, icon);
    }
    std::function<void()> onMessage;
};

class LayoutWindowTest : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        platform_.dpi = QSizeF(dpi(), dpi());
        platform_.screen = QSize(1920, 1200);
        SaveAppSetting("ShowOnceWarning", VersionText(1));
    }
    double dpi() const { return GetParam(); }
    int px(double twips) const { return qRound(twips * dpi() / 1440.0); }
    QRect px(double left, double top, double width, double height) const {
        return QRect(px(left), px(top), px(width), px(height));
    }
    // Starts the window as the program does.
    Form1& start() {
        form_ = std::make_unique<Form1>(platform_);
        form_->Form_Load();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        return *form_;
    }
    QWidget* control(const char* name) {
        QWidget* widget = form_->findChild<QWidget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Every recorded control where the window's figures put it for a growth of w and g
    // twips; the controls not recorded stay where they are inside their containers.
    void expectLayout(double w, double g) {
        const struct {
            const char* name;
            double left, top, width, height;
        } rows[] = {
            {"Frame1", 72, 60, 3600 + w, 5955 + g},
            {"Liste", 120, 240, 3375 + w, 4755 + g},
            {"Frame6", 120, 5100 + g, 3435, 795},
            {"Frame2", 3780 + w, 60, 5715, 5955 + g},
            {"SucheText", 120, 600, 5415, 1155 + g / 3},
            {"SameCaseChk", 120, 1920 + g / 3, 4275, 195},
            {"ErsetzeText", 120, 2280 + g / 3, 5415, 1155 + g / 3},
            {"Frame4", 120, 3480 + 2 * g / 3, 5475, 435},
            {"NearText", 120, 3960 + 2 * g / 3, 5415, 975 + g / 3},
            {"Frame5", 120, 5100 + g, 5535, 735},
            {"Frame3", 120, 300, 4755, 255},
            {"Btn_0", 1740, 420, 1635, 315},
            {"NearSlider", 3540, 0, 1935, 435},
            {"Btn_8", 0, 0, 1095, 735},
            {"Image1", 3480, 420, 1920, 315},
        };
        for (const auto& row : rows)
            EXPECT_EQ(control(row.name)->geometry(), px(row.left, row.top, row.width, row.height))
                << row.name << " for growth " << w << ", " << g;
        auto* liste = static_cast<QTreeView*>(control("Liste"));
        EXPECT_EQ(liste->header()->sectionSize(0), px(8000 + w)) << "column";
        // The status bar stays docked to the bottom edge.
        const int statusHeight = px(255);
        EXPECT_EQ(control("Status")->geometry(),
                  QRect(0, form_->height() - statusHeight, form_->width(), statusHeight));
    }

    WatchingPlatform platform_;
    std::unique_ptr<Form1> form_;
};

INSTANTIATE_TEST_SUITE_P(Dpi, LayoutWindowTest, ::testing::Values(96.0, 144.0),
                         [](const auto& info) { return "dpi" + std::to_string(int(info.param)); });

} // namespace

TEST_P(LayoutWindowTest, ControlsFollowTheWindowSize) {
    Form1& form = start();
    const QSize design = form.size();
    EXPECT_EQ(design, QSize(px(9600), px(6375)));
    expectLayout(0, 0);
    // Growth in whole pixels, in twips: 300 twips taller, 600 wider, both, and one pixel.
    const struct {
        int widthPx, heightPx;
    } rows[] = {{0, 0}, {0, px(300)}, {px(600), 0}, {px(600), px(300)}, {1, 1}, {0, 0}};
    for (const auto& row : rows) {
        form.resize(design + QSize(row.widthPx, row.heightPx));
        ASSERT_EQ(form.size(), design + QSize(row.widthPx, row.heightPx));
        expectLayout(row.widthPx * 1440.0 / dpi(), row.heightPx * 1440.0 / dpi());
    }
}

TEST_P(LayoutWindowTest, NeverSmallerThanDesigned) {
    Form1& form = start();
    const QSize design = form.size();
    EXPECT_EQ(form.minimumSize(), design) << "the window manager is told";
    form.resize(design - QSize(40, 40));
    EXPECT_EQ(form.size(), design);

    // Where a window manager ignores the hint, the layout sets the size back itself, each
    // direction on its own: narrower but taller keeps its height.
    form.setMinimumSize(0, 0);
    form.resize(design + QSize(-40, px(300)));
    EXPECT_EQ(form.size(), design + QSize(0, px(300)));
    expectLayout(0, 300);
    form.resize(design + QSize(px(600), -1));
    EXPECT_EQ(form.size(), design + QSize(px(600), 0));
    expectLayout(600, 0);
}

TEST_P(LayoutWindowTest, MinimizedWindowIsNotLaidOut) {
    Form1& form = start();
    const QSize design = form.size();
    form.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(form.isMinimized());
    form.resize(design + QSize(px(600), px(300)));
    expectLayout(0, 0);
    form.setWindowState(Qt::WindowNoState);
    expectLayout(600, 300);
}

TEST_P(LayoutWindowTest, ColumnWidthGoesBackAtTheNextResize) {
    Form1& form = start();
    auto* header = static_cast<QTreeView*>(control("Liste"))->header();
    header->resizeSection(0, 90); // the user drags the divider
    form.resize(form.size() + QSize(px(300), 0));
    EXPECT_EQ(header->sectionSize(0), px(8300));
}

// The design's check boxes and options are 195 twips high, lower than many styles' indicators:
// each indicator is drawn whole inside its button, which keeps its design rectangle.
TEST_P(LayoutWindowTest, IndicatorsDrawnWholeInsideTheirButtons) {
    start();
    const struct {
        const char* name;
        const char* container;
        double left, top, width;
    } rows[] = {
        {"SameCaseChk", "Frame2", 120, 1920, 4275}, {"NearChk", "Frame4", 0, 120, 3315},
        {"ModeOpt_0", "Frame3", 720, 0, 675},       {"ModeOpt_1", "Frame3", 1440, 0, 795},
        {"ModeOpt_2", "Frame3", 2220, 0, 2055},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* button = static_cast<QAbstractButton*>(control(row.name));
        EXPECT_EQ(button->parentWidget()->objectName(), row.container);
        EXPECT_EQ(button->geometry(), px(row.left, row.top, row.width, 195));
        QStyleOptionButton option;
        option.initFrom(button);
        const bool checkBox = qobject_cast<QCheckBox*>(button) != nullptr;
        const QRect indicator = button->style()->subElementRect(
            checkBox ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option,
            button);
        EXPECT_TRUE(button->rect().contains(indicator))
            << "indicator " << indicator.x() << "," << indicator.y() << " " << indicator.width()
            << "x" << indicator.height() << " in " << button->width() << "x" << button->height();
        // No smaller than it must be: the style's own size where that fits.
        const int own = QApplication::style()->pixelMetric(
            checkBox ? QStyle::PM_IndicatorHeight : QStyle::PM_ExclusiveIndicatorHeight, &option,
            button);
        EXPECT_EQ(indicator.height(), std::min(own, button->height()));
        EXPECT_EQ(indicator.width(), indicator.height());
        // The caption still follows the indicator.
        const QRect caption = button->style()->subElementRect(
            checkBox ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option,
            button);
        EXPECT_GE(caption.left(), indicator.right());
    }
    // Every other control stays where the design puts it.
    expectLayout(0, 0);
}

TEST_P(LayoutWindowTest, FirstStartIsCenteredWithItsFrame) {
    Form1& form = start();
    EXPECT_EQ(form.size(), QSize(px(9600), px(6375)));
    // Centering counts the frame, which the window system reports only once it is shown.
    const double perPixel = 1440.0 / dpi();
    const QSize outer = form.frameGeometry().size();
    auto centered = [&](int screenPx, int outerPx) {
        const long rounded = std::lrint(screenPx * perPixel - outerPx * perPixel);
        return px(static_cast<double>(rounded / 2));
    };
    EXPECT_EQ(form.frameGeometry().topLeft(),
              QPoint(centered(1920, outer.width()), centered(1200, outer.height())));
}

// A stored place whose title bar would lie off the screen on whole pixels is not taken: the
// window opens centred at its design size.
TEST_P(LayoutWindowTest, OffScreenPlacementGivesACentredWindow) {
    const double perPixel = 1440.0 / dpi();
    const double screenWidth = 1920 * perPixel, screenHeight = 1200 * perPixel;
    const struct {
        const char* name;
        double top, left;
        bool centred;
    } rows[] = {
        {"top a twip above the bottom", screenHeight - 1, 3000, true},
        {"left a twip before the right edge", 1500, screenWidth - 1, true},
        {"top in the last pixel row", screenHeight - perPixel, 3000, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SaveAppSetting("_Top", SingleText(static_cast<float>(row.top)));
        SaveAppSetting("_Left", SingleText(static_cast<float>(row.left)));
        SaveAppSetting("_Width", "12000");
        SaveAppSetting("_Height", "7500");
        Form1& form = start();
        const QRect frame = form.frameGeometry();
        if (row.centred) {
            EXPECT_EQ(form.size(), QSize(px(9600), px(6375)));
            auto centered = [&](int screenPx, int outerPx) {
                const long rounded = std::lrint(screenPx * perPixel - outerPx * perPixel);
                return px(static_cast<double>(rounded / 2));
            };
            EXPECT_EQ(frame.topLeft(),
                      QPoint(centered(1920, frame.width()), centered(1200, frame.height())));
        } else {
            EXPECT_EQ(frame.topLeft(), QPoint(px(row.left), 1199));
        }
        EXPECT_TRUE(
            QRect(0, 0, 1920, 1200).intersects(QRect(frame.topLeft(), QSize(frame.width(), 1))))
            << "some of the title bar on the screen";
    }
}

TEST_P(LayoutWindowTest, ReopensWhereTheCloseBoxLeftIt) {
    // Where a previous run was closed: 100 and 200 pixels from the edges at 96 dpi.
    SaveAppSetting("_Top", QString::number(1500));
    SaveAppSetting("_Left", QString::number(3000));
    SaveAppSetting("_Width", QString::number(12000));
    SaveAppSetting("_Height", QString::number(7500));
    Form1& form = start();
    // The outer rectangle, frame included, is what was stored.
    EXPECT_EQ(form.frameGeometry(), px(3000, 1500, 12000, 7500));
    const QSize grown = form.size() - QSize(px(9600), px(6375));
    expectLayout(grown.width() * 1440.0 / dpi(), grown.height() * 1440.0 / dpi());

    // The user moves and sizes it, then closes it with the close box.
    form.move(px(4500), px(1200));
    form.resize(form.size() + QSize(px(300), -px(300)));
    const QRect closedAt = form.frameGeometry();
    ASSERT_TRUE(form.close());
    const double perPixel = 1440.0 / dpi();
    EXPECT_EQ(GetAppSetting("_Left").toDouble(), closedAt.x() * perPixel);
    EXPECT_EQ(GetAppSetting("_Top").toDouble(), closedAt.y() * perPixel);
    EXPECT_EQ(GetAppSetting("_Width").toDouble(), closedAt.width() * perPixel);
    EXPECT_EQ(GetAppSetting("_Height").toDouble(), closedAt.height() * perPixel);

    // The next start: the same place and size.
    start();
    EXPECT_EQ(form_->frameGeometry(), closedAt);
}

TEST_P(LayoutWindowTest, EndStoresNothing) {
    Form1& form = start();
    form.move(px(4500), px(1200));
    auto* end = static_cast<QAbstractButton*>(control("Btn_9"));
    QTest::mouseClick(end, Qt::LeftButton);
    EXPECT_EQ(platform_.endRequests, 1);
    for (const char* key : {"_Top", "_Left", "_Width", "_Height"})
        EXPECT_EQ(GetAppSetting(key, "missing"), "missing") << key;
}

namespace {

class BackupWarningWindowTest : public ::testing::Test {
protected:
    WatchingPlatform platform_;
};

} // namespace

TEST_F(BackupWarningWindowTest, ShownOverTheVisibleWindowOncePerVersion) {
    auto form = std::make_unique<Form1>(platform_);
    bool visibleBehind = false;
    QString storedWhileOpen = "(not shown)";
    platform_.onMessage = [&] {
        visibleBehind = form->isVisible() && form->windowHandle()->isExposed();
        storedWhileOpen = GetAppSetting("ShowOnceWarning", "(missing)");
    };
    form->Form_Load();
    EXPECT_TRUE(platform_.messages.isEmpty()) << "not before the window is painted";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !platform_.messages.isEmpty(); }));
    ASSERT_EQ(platform_.messages.size(), 1);
    const FakePlatform::Message& box = platform_.messages.front();
    EXPECT_TRUE(box.text.startsWith(
        "BITTE UNBEDINGT LESEN - dieser Dialog erscheint nur ein einziges Mal!\r\rDieses"));
    EXPECT_TRUE(box.text.endsWith("E-Mail-Adresse support@tervanox.example gerne angenommen."));
    EXPECT_EQ(box.caption, "Korvalin");
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    EXPECT_EQ(box.icon, MessageIcon::Exclamation);
    EXPECT_TRUE(visibleBehind);
    EXPECT_EQ(storedWhileOpen, "(missing)");
    EXPECT_EQ(GetAppSetting("ShowOnceWarning"), "4.5.12");

    // The second start of the same version: no warning.
    form = std::make_unique<Form1>(platform_);
    form->Form_Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(test::queuedWorkDone()) << "the look at the warning, queued at the first expose";
    EXPECT_EQ(platform_.messages.size(), 1);

    // A start after an update or a downgrade: warned again.
    for (const char* stored : {"4.5.11", "4.6.0"}) {
        SaveAppSetting("ShowOnceWarning", stored);
        form = std::make_unique<Form1>(platform_);
        form->Form_Load();
        EXPECT_TRUE(QTest::qWaitFor([&] { return platform_.messages.size() == 2; })) << stored;
        EXPECT_EQ(GetAppSetting("ShowOnceWarning"), "4.5.12");
        platform_.messages.pop_back();
    }
}
