// The main window's ways to help, to the maker's site and to the Info dialog, driven
// offscreen as a user would.
#include "app/Form1.h"
#include "dialogs/InfoFormCommercial.h"
#include "platform/FakePlatform.h"
#include "support/ProgramIdentity.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "common/QtPrinters.h"
#include "common/WindowTest.h"

#include <gtest/gtest.h>

#include <memory>

using namespace korvalin;

namespace {

class Form1HelpInfoTest : public test::WindowTest {
protected:
    // Flushes deferred deletions after the base teardown. A closed Info dialog is only scheduled
    // for deletion, so without this it could outlive its test as a hidden top-level widget.
    void TearDown() override {
        WindowTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QLabel* logo() { return form_->findChild<QLabel*>("Image1"); }
    // The Info dialogs on the screen.
    static QList<InfoFormCommercial*> infoDialogs() {
        // Scans every top-level widget and keeps only the visible Info dialogs. A dialog that was
        // closed but not yet deleted is hidden, so it already drops out here.
        QList<InfoFormCommercial*> found;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* info = qobject_cast<InfoFormCommercial*>(window);
            if (info && info->isVisible())
                found << info;
        }
        return found;
    }
    // Clicks button 25 (the "&Info" caption) and expects exactly one visible dialog. If none
    // appeared, QList::value(0) yields nullptr, which is why every caller asserts on the result
    // before using it.
    InfoFormCommercial* clickInfo() {
        QTest::mouseClick(btn(25), Qt::LeftButton);
        const QList<InfoFormCommercial*> dialogs = infoDialogs();
        EXPECT_EQ(dialogs.size(), 1);
        return dialogs.value(0);
    }
};

} // namespace

// Help opens the program folder's help page with the normal show command and shows no message box.
TEST_F(Form1HelpInfoTest, HilfeOpensTheHelpPageOfTheProgramFolder) {
    QTest::mouseClick(btn(10), Qt::LeftButton);
    EXPECT_TRUE(platform_.messages.isEmpty());
    EXPECT_EQ(platform_.opened, QStringList{AppFolder() + "hilfe/index.htm"});
    EXPECT_EQ(platform_.openedWith, QList<ShowCommand>{ShowCommand::Normal});
}

// The right-click must open nothing. Then the main window's logo, the dialog's first button and
// the dialog's logo must each open the site once, maximized. The logo must also carry a bitmap
// cursor.
TEST_F(Form1HelpInfoTest, MakersSiteMaximizedFromAllThreePlaces) {
    QTest::mouseClick(logo(), Qt::RightButton); // left-click only
    EXPECT_TRUE(platform_.opened.isEmpty());
    QTest::mouseClick(logo(), Qt::LeftButton);
    InfoFormCommercial* info = clickInfo();
    ASSERT_NE(info, nullptr);
    QTest::mouseClick(info->findChild<QAbstractButton*>("Btn_1"), Qt::LeftButton);
    QTest::mouseClick(info->findChild<QLabel*>("Image1"), Qt::LeftButton);
    // QStringList(3, value) builds three equal entries, one for each place the site was opened
    // from.
    EXPECT_EQ(platform_.opened, QStringList(3, "www.tervanox.example"));
    EXPECT_EQ(platform_.openedWith, QList<ShowCommand>(3, ShowCommand::Maximized));
    EXPECT_EQ(logo()->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(Form1HelpInfoTest, InfoShowsTheDialogWithThisYear) {
    InfoFormCommercial* info = clickInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->windowTitle(), "Korvalin - Info");
    // No parent widget and not modal: the dialog is its own top-level window and does not block
    // the main window.
    EXPECT_EQ(info->parentWidget(), nullptr);
    EXPECT_FALSE(info->isModal());
    const QString text = info->findChild<QLabel*>("Label_0")->text();
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_TRUE(text.startsWith("Korvalin (V4.5) – schnell, praktisch, gut.\n\nCopyright © 2001–" +
                                year + " Tervanox Software\n\nKorvalin gehört"))
        << text.toStdString();
    // Modeless: the main window still takes input.
    QTest::mouseClick(btn(2), Qt::LeftButton);
    // The click on the main window must not close or hide the dialog.
    EXPECT_TRUE(info->isVisible());
}

TEST_F(Form1HelpInfoTest, SecondInfoOnlyActivatesTheOpenDialog) {
    // QPointer turns null once the dialog is deleted, so the checks below never dereference a
    // dangling pointer.
    QPointer<InfoFormCommercial> first = clickInfo();
    ASSERT_FALSE(first.isNull());
    first->move(23, 29); // the user moved it; a second load would place it anew
    // The main window is made active again, so the second click has to bring the existing dialog
    // to the front.
    QApplication::setActiveWindow(form_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));

    // The same object is returned and it keeps the moved position, so the dialog was neither
    // recreated nor placed again.
    EXPECT_EQ(clickInfo(), first.data());
    EXPECT_EQ(first->pos(), QPoint(23, 29));
    EXPECT_TRUE(QTest::qWaitForWindowActive(first.data()));
}

TEST_F(Form1HelpInfoTest, ClosedDialogLoadsAfreshOnTheNextInfo) {
    QPointer<InfoFormCommercial> first = clickInfo();
    ASSERT_FALSE(first.isNull());
    first->move(23, 29);
    // The dialog's "Btn_3" closes it. It leaves the visible list at once, but the object is only
    // gone after deferred deletions run.
    QTest::mouseClick(first->findChild<QAbstractButton*>("Btn_3"), Qt::LeftButton);
    EXPECT_TRUE(infoDialogs().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    InfoFormCommercial* second = clickInfo();
    ASSERT_NE(second, nullptr);
    // The second dialog is freshly placed, not at the spot the first one was moved to.
    EXPECT_NE(second->pos(), QPoint(23, 29));
}

TEST_F(Form1HelpInfoTest, InfoOpensTopLeftOnSmallScreensCenteredOtherwise) {
    // Centering is checked on a screen as large as the offscreen one, so that the platform's
    // screen and Qt's agree whichever of them the centering reads; which screens count as
    // small is the dialog's own test.
    const QSize offscreen = QGuiApplication::primaryScreen()->size();
    ASSERT_GT(offscreen.width(), 640);
    ASSERT_GT(offscreen.height(), 480);
    // A 1024x480 screen is wide enough but too low, so it still opens top-left; only the offscreen
    // size must be centered.
    const struct {
        QSize screen;
        bool topLeft;
    } rows[] = {{{640, 480}, true}, {{1024, 480}, true}, {offscreen, false}};
    for (const auto& row : rows) {
        platform_.screen = row.screen;
        InfoFormCommercial* info = clickInfo();
        ASSERT_NE(info, nullptr);
        const QRect frame = info->frameGeometry();
        if (row.topLeft) {
            EXPECT_EQ(frame.topLeft(), QPoint(0, 0)) << row.screen.width();
        } else {
            // By its outer size, frame included: the frame becomes known once it is shown.
            EXPECT_NEAR(frame.left() * 2 + frame.width(), offscreen.width(), 1);
            EXPECT_NEAR(frame.top() * 2 + frame.height(), offscreen.height(), 1);
        }
        // Each row closes and deletes its dialog, so the next click loads a new one and clickInfo
        // finds exactly one.
        info->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Form1HelpInfoTest, AnOpenInfoDialogKeepsTheProgramRunning) {
    QPointer<InfoFormCommercial> info = clickInfo();
    ASSERT_FALSE(info.isNull());
    bool infoOpenAtQuit = true;
    // Records at quit time whether the dialog was still visible, so quitting before the dialog
    // closed makes the test fail.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, form_.get(),
                     [&] { infoOpenAtQuit = info && info->isVisible(); });
    // Zero delay: the main window closes as soon as exec starts the event loop, while the dialog
    // is still open.
    QTimer::singleShot(0, form_.get(), [this] { form_->close(); });
    // The dialog is the timer's context, so the timer is dropped if the dialog is deleted earlier.
    QTimer::singleShot(100, info.data(), [&info] { info->close(); });
    // If the loop never ends, exit code 2 after five seconds makes the exec check fail instead of
    // hanging.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    safety.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(infoOpenAtQuit);
}
