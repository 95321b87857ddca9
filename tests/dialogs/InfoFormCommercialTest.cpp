// The Info dialog, driven offscreen: what it shows, where it opens, what its controls do.
#include "dialogs/InfoFormCommercial.h"

#include "platform/FakePlatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMoveEvent>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QWindow>

#include "common/Controls.h"
#include "common/QtPrinters.h"
#include "common/Waits.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace korvalin;

namespace {

// Builds the label text expected for one year. The year string fills the only %1 placeholder as
// passed, so a row can give "0999" and expect exactly those four characters.
QString expectedText(const QString& year) {
    return QStringLiteral("Korvalin (V4.5) – schnell, praktisch, gut.\n\n"
                          "Copyright © 2001–%1 Tervanox Software\n\n"
                          "Korvalin gehört zu einer ganzen Serie von nützlichen, kleinen Helfern "
                          "im PC-Alltag. Interesse? Weitere Infos gibt es im Internet unter "
                          "WWW.TERVANOX.EXAMPLE. Mit einem Klick auf den Taster links unten "
                          "können Sie sich direkt verbinden lassen ...")
        .arg(year);
}

// Holds a fake platform and at most one dialog at a time. form_ is a QPointer, so it turns null
// once the dialog is deleted, whether by a test, by TearDown or by the dialog itself after
// closing. Deleting it again then does nothing.
class InfoFormTest : public ::testing::Test {
protected:
    void TearDown() override { delete form_; }

    // Loads and shows the dialog as "&Info" does; the centering callback records its calls.
    InfoFormCommercial* open(QDate today = QDate(2031, 7, 4)) {
        // The second argument replaces real centring: it counts its calls and moves the window to
        // (37, 41), a point no uncentred dialog takes. The third argument is the date the dialog
        // treats as today.
        form_ = new InfoFormCommercial(
            platform_,
            [this](QWidget& window) {
                ++centered_;
                window.move(37, 41);
            },
            [today] { return today; });
        form_->Form_Load();
        form_->show();
        // Waiting for exposure lets the geometry, focus and key checks run against a window the
        // offscreen platform has mapped.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.data()));
        return form_;
    }
    template <class T = QWidget> T* control(const QString& name) {
        return test::findControl<T>(form_.data(), name);
    }
    // Buttons are found by index: the tests use 1 for the visit button and 3 for the close button.
    QAbstractButton* btn(int index) { return test::findButton(form_.data(), index); }
    QLabel* label() { return control<QLabel>("Label_0"); }
    QLabel* image() { return control<QLabel>("Image1"); }

    FakePlatform platform_;
    QPointer<InfoFormCommercial> form_;
    // Calls of the centring callback; tests that open several dialogs reset it for each row.
    int centered_ = 0;
};

// The last position that the window system reported for a window.
class MoveReports : public QObject {
public:
    // The filter sits on the native QWindow rather than the widget, so it sees the Move events the
    // window system sends.
    explicit MoveReports(QWindow* window) { window->installEventFilter(this); }
    std::optional<QPoint> last;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move)
            last = static_cast<QMoveEvent*>(event)->pos();
        // Returning false passes every event on to the window unchanged.
        return false;
    }
};

} // namespace

TEST_F(InfoFormTest, CaptionButtonsAndTooltips) {
    open();
    EXPECT_EQ(form_->windowTitle(), "Korvalin - Info");
    EXPECT_EQ(btn(1)->text(), "Tervanox besuchen");
    EXPECT_EQ(btn(3)->text(), "&Schliessen");
    EXPECT_EQ(btn(1)->toolTip(),
              "... startet Ihren Internet-Browser mit dem Ziel www.tervanox.example");
    EXPECT_EQ(btn(3)->toolTip(), "... bringt Sie zurück zum Programm");
    EXPECT_EQ(image()->toolTip(),
              "Klicken Sie hier, um noch mehr interessante Tervanox-Programme kennenzulernen ...");
    // Focus starts on the visit button, and a single Tab reaches the close button, so no other
    // control takes focus between them.
    EXPECT_EQ(QApplication::focusWidget(), btn(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), btn(3));
}

TEST_F(InfoFormTest, TextWithTheYearOfTheClock) {
    const struct {
        QDate today;
        const char* year;
    } rows[] = {
        {QDate(2031, 7, 4), "2031"}, {QDate(2100, 1, 1), "2100"}, {QDate(999, 12, 31), "0999"}};
    for (const auto& row : rows) {
        open(row.today);
        EXPECT_EQ(label()->text(), expectedText(row.year)) << row.year;
        // Deleting inside the loop gives each row a fresh dialog and leaves form_ null, so
        // TearDown has nothing left to delete.
        delete form_;
    }
}

TEST_F(InfoFormTest, TextFitsItsLabelInArialOrItsTwin) {
    open();
    const QFont font = label()->font();
    EXPECT_TRUE(font.family() == "Arial" || font.family() == "Liberation Sans")
        << font.family().toStdString();
    // Compared exactly, so the font must carry the fractional size 9.75, not a rounded whole point
    // size.
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 9.75);
    EXPECT_FALSE(font.bold());
    // Wrapped to the label's width, the three paragraphs leave room below them; a label that
    // does not wrap would need the width of the longest paragraph.
    EXPECT_LE(label()->minimumSizeHint().width(), label()->width());
    EXPECT_LE(label()->heightForWidth(label()->width()), label()->height());
}

// The client size scales with each DPI axis separately. At 144 x 120 the width grows by 1.5 (626
// to 939) and the height by 1.25 (325 to 406). The close button goes from (500, 288, 123, 29) to
// (750, 360, 185, 36), with 184.5 and 36.25 rounded.
TEST_F(InfoFormTest, FixedSizeAtTheScreensDpi) {
    const struct {
        QSizeF dpi;
        QSize client;
        QRect closeButton;
    } rows[] = {{{96, 96}, {626, 325}, {500, 288, 123, 29}},
                {{144, 120}, {939, 406}, {750, 360, 185, 36}}};
    for (const auto& row : rows) {
        platform_.dpi = row.dpi;
        open();
        EXPECT_EQ(form_->size(), row.client) << row.dpi.width();
        // Minimum and maximum equal to the size make the dialog fixed, so it cannot be resized.
        EXPECT_EQ(form_->minimumSize(), row.client);
        EXPECT_EQ(form_->maximumSize(), row.client);
        EXPECT_EQ(btn(3)->geometry(), row.closeButton) << row.dpi.width();
        const Qt::WindowFlags flags = form_->windowFlags();
        // Only the window type bits are compared here; the button hints are checked one by one
        // below.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_EQ(form_->parentWidget(), nullptr);
        delete form_;
    }
}

// The rows show that the dialog is centred only when the screen is wider than 640 and taller than
// 480. 1024x480 and 640x768 each fail one bound and stay at (0, 0), while 641x481 is centred.
TEST_F(InfoFormTest, TopLeftOnSmallScreensCenteredOtherwise) {
    const struct {
        QSize screen;
        bool centered;
    } rows[] = {{{640, 480}, false}, {{1024, 480}, false}, {{640, 768}, false}, {{320, 200}, false},
                {{800, 600}, true},  {{641, 481}, true},   {{1920, 1080}, true}};
    for (const auto& row : rows) {
        platform_.screen = row.screen;
        // The fixture outlives the loop, so the counter is cleared for each screen size.
        centered_ = 0;
        open();
        // Centred at the load, and again once the frame is known.
        EXPECT_EQ(centered_ > 0, row.centered) << row.screen.width() << "x" << row.screen.height();
        EXPECT_EQ(form_->pos(), row.centered ? QPoint(37, 41) : QPoint(0, 0))
            << row.screen.width() << "x" << row.screen.height();
        delete form_;
    }
}

// The offscreen platform, like a window manager, reports the frame only once the dialog is
// shown; centred by its outer size, the dialog is centred again then. The top-left corner
// takes the frame as it is.
TEST_F(InfoFormTest, CenteredByItsOuterSizeOnceTheFrameIsKnown) {
    const struct {
        QSize screen;
        bool centered;
    } rows[] = {{{800, 600}, true}, {{1366, 769}, true}, {{640, 480}, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.screen.width());
        platform_.screen = row.screen;
        // This callback centres by frameGeometry, the outer size with decorations. It is called
        // with two arguments, so the dialog uses its own date.
        form_ = new InfoFormCommercial(platform_, [this](QWidget& window) {
            const QSize outer = window.frameGeometry().size();
            window.move((platform_.screen.width() - outer.width()) / 2,
                        (platform_.screen.height() - outer.height()) / 2);
        });
        form_->Form_Load();
        // The frame is the difference between outer and inner size. The assertion after show
        // proves that it changed there, so the second centring is what the checks below measure.
        const QSize frameBeforeShow = form_->frameGeometry().size() - form_->size();
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.data()));
        const QRect outer = form_->frameGeometry();
        ASSERT_NE(outer.size() - form_->size(), frameBeforeShow) << "the frame appeared";
        if (row.centered) {
            // Integer halving can leave the outer rectangle one pixel off centre. For the 769-high
            // screen, an odd leftover gives left * 2 + width one short, which the tolerance of 1
            // allows.
            EXPECT_NEAR(outer.left() * 2 + outer.width(), row.screen.width(), 1);
            EXPECT_NEAR(outer.top() * 2 + outer.height(), row.screen.height(), 1);
        } else {
            EXPECT_EQ(outer.topLeft(), QPoint(0, 0));
        }
        // Moved by the user, it stays where it was put once the window system has reported it.
        MoveReports reports(form_->windowHandle());
        form_->move(12, 34);
        const QPoint asked = form_->geometry().topLeft();
        // The filter sees the position Qt computed for the move. Once the window system reports
        // it, the frame must still stand at (12, 34), so no late centring has moved it back.
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports.last == asked; }));
        EXPECT_EQ(form_->frameGeometry().topLeft(), QPoint(12, 34));
        delete form_;
    }
}

// Only left clicks open the site: the button and the logo's left click give two entries, while the
// right and middle clicks add nothing. Each opening asks for a maximized window, and the dialog
// stays open afterwards.
TEST_F(InfoFormTest, ButtonAndLogoOpenTheMakersSiteMaximized) {
    open();
    QTest::mouseClick(btn(1), Qt::LeftButton);
    QTest::mouseClick(image(), Qt::LeftButton);
    QTest::mouseClick(image(), Qt::RightButton);
    QTest::mouseClick(image(), Qt::MiddleButton);
    EXPECT_EQ(platform_.opened, (QStringList{"www.tervanox.example", "www.tervanox.example"}));
    EXPECT_EQ(platform_.openedWith,
              (QList<ShowCommand>{ShowCommand::Maximized, ShowCommand::Maximized}));
    EXPECT_TRUE(form_->isVisible());
}

TEST_F(InfoFormTest, LogoHasAPointerOfItsOwn) {
    open();
    const QCursor cursor = image()->cursor();
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_FALSE(cursor.pixmap().isNull());
    // The bitmap cursor belongs to the logo alone; the rest of the dialog keeps the arrow.
    EXPECT_EQ(form_->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(InfoFormTest, ClosedAndUnloadedByItsButtonTheCloseBoxOrAltS) {
    const std::function<void()> ways[] = {[this] { QTest::mouseClick(btn(3), Qt::LeftButton); },
                                          [this] { form_->close(); },
                                          [this] {
                                              QApplication::setActiveWindow(form_);
                                              QTest::keyClick(form_, Qt::Key_S, Qt::AltModifier);
                                              // The Alt+S press is shown as an animated click, and
                                              // the close happens only when that animation ends.
                                              EXPECT_TRUE(test::animatedClickEnded(form_));
                                          }};
    int way = 0;
    for (const auto& close : ways) {
        open();
        close();
        // form_ may already be null here, so it is tested before isVisible is called.
        EXPECT_FALSE(form_ && form_->isVisible()) << way;
        // Processing deferred deletions shows that closing, by any of the three ways, deletes the
        // dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form_.isNull()) << way;
        EXPECT_TRUE(platform_.opened.isEmpty()) << way;
        ++way;
    }
}

TEST_F(InfoFormTest, NoAccessKeyOnTheVisitButton) {
    open();
    QApplication::setActiveWindow(form_);
    // Waiting for activation makes sure the Alt key presses reach the dialog's shortcut handling.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.data()));
    // A button that took the key would be held down at once, and clicked when it comes up.
    for (const Qt::Key key : {Qt::Key_T, Qt::Key_B}) {
        QTest::keyClick(form_, key, Qt::AltModifier);
        EXPECT_EQ(test::buttonHeldDown(form_), nullptr) << "Alt+" << static_cast<char>(key);
    }
    EXPECT_TRUE(platform_.opened.isEmpty());
    EXPECT_TRUE(form_->isVisible());
}

TEST(InfoFormInstance, OneDialogThatLoadsOncePerOpening) {
    FakePlatform platform;
    // Each load centres its dialog (and again once its frame is known).
    QSet<QWidget*> loaded;
    // The set counts distinct windows passed to the centring callback, so a dialog centred twice,
    // at load and once its frame is known, counts once.
    InfoFormInstance instance(platform, [&loaded](QWidget& window) { loaded.insert(&window); });
    EXPECT_EQ(instance.form(), nullptr);

    instance.Show();
    QPointer<InfoFormCommercial> first = instance.form();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    first->move(12, 34); // the user moved it
    instance.Show();
    EXPECT_EQ(instance.form(), first);
    // A second Show on an open dialog neither loads nor centres it again, so the position the user
    // chose is kept.
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_EQ(first->pos(), QPoint(12, 34));

    first->close();
    // form() is null as soon as the dialog closes, before its deferred deletion, so the next Show
    // creates a new one.
    EXPECT_EQ(instance.form(), nullptr);
    instance.Show(); // before the closed one is deleted
    ASSERT_NE(instance.form(), nullptr);
    EXPECT_NE(instance.form(), first);
    EXPECT_EQ(loaded.size(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    QPointer<InfoFormCommercial> second = instance.form();
    {
        // An empty centring function is passed here; this block only checks that a dialog goes
        // away with its instance.
        InfoFormInstance gone(platform, {});
        gone.Show();
        second = gone.form();
    }
    EXPECT_TRUE(second.isNull()); // an open dialog goes with its instance
}
