// What a fill shows in the window, with real labels and a progress bar offscreen.
#include "app/FillStatus.h"
#include "platform/FakePlatform.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace korvalin;

namespace {

class FillStatusTest : public ::testing::Test {
protected:
    QProgressBar bar_;
    QLabel count_;
    QLabel status_;
    FakePlatform platform_;
    bool ending_ = false;
    qint64 now_ = 1000; // milliseconds, moved on by the tests
    FillStatus fill_{
        bar_, count_, status_, platform_, [this] { return ending_; }, [this] { return now_; }};
};

// The texts wait for the next yield, and after that for the interval; a message and the fill's
// end show them at once.
TEST_F(FillStatusTest, TextsAtTheYieldsAtMostEveryInterval) {
    fill_.begin();
    fill_.setStatusText("Die Liste wird aufgefüllt: /a");
    fill_.showFileCount(1);
    EXPECT_EQ(status_.text(), "");
    EXPECT_EQ(count_.text(), "");

    EXPECT_TRUE(fill_.yield()); // the first yield shows them
    EXPECT_EQ(status_.text(), "Die Liste wird aufgefüllt: /a");
    EXPECT_EQ(count_.text(), "1 Dateien");

    fill_.setStatusText("Die Liste wird aufgefüllt: /b");
    fill_.showFileCount(2);
    fill_.yield();
    EXPECT_EQ(status_.text(), "Die Liste wird aufgefüllt: /a");
    now_ += FillStatus::kInterval - 1;
    fill_.yield();
    EXPECT_EQ(status_.text(), "Die Liste wird aufgefüllt: /a") << "still within the interval";
    EXPECT_EQ(count_.text(), "1 Dateien");
    now_ += 2;
    fill_.yield();
    EXPECT_EQ(status_.text(), "Die Liste wird aufgefüllt: /b");
    EXPECT_EQ(count_.text(), "2 Dateien");
    // The interval counts from that showing on, not from the first.
    fill_.setStatusText("Die Liste wird aufgefüllt: /b2");
    now_ += FillStatus::kInterval - 1;
    fill_.yield();
    EXPECT_EQ(status_.text(), "Die Liste wird aufgefüllt: /b");
    now_ += 2;
    fill_.yield();
    EXPECT_EQ(status_.text(), "Die Liste wird aufgefüllt: /b2");

    fill_.setStatusText("Die Liste wird aufgefüllt: /c?");
    fill_.showMessage("Der Verzeichnisname '/c?'\renthält ungültige Zeichen und wird daher "
                      "nicht berücksichtigt.",
                      DropMessage::InvalidCharacters);
    EXPECT_EQ(status_.text(), "Die Liste wird aufgefüllt: /c?");
    ASSERT_EQ(platform_.messages.size(), 1);
    EXPECT_EQ(platform_.messages[0].caption, "Korvalin");
    EXPECT_EQ(platform_.messages[0].icon, MessageIcon::None);

    fill_.setStatusText("Eintragung beendet");
    fill_.showFileCount(3);
    fill_.end();
    EXPECT_EQ(status_.text(), "Eintragung beendet");
    EXPECT_EQ(count_.text(), "3 Dateien");

    // A new fill shows its first texts at its first yield again.
    fill_.begin();
    fill_.setStatusText("Die Liste wird aufgefüllt: /d");
    fill_.yield();
    EXPECT_EQ(status_.text(), "Die Liste wird aufgefüllt: /d");
}

TEST_F(FillStatusTest, MessagesProgressAndTheEnd) {
    fill_.setProgressRange(0, 4);
    fill_.setProgressValue(3);
    EXPECT_EQ(bar_.maximum(), 4);
    EXPECT_EQ(bar_.value(), 3);

    fill_.showMessage("Bitte nur Datei- und Verzeichnisnamen in die Liste ziehen.",
                      DropMessage::NoFiles);
    ASSERT_EQ(platform_.messages.size(), 1);
    EXPECT_EQ(platform_.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(platform_.messages[0].buttons, MessageButtons::Ok);

    EXPECT_TRUE(fill_.yield());
    ending_ = true; // "&Ende"
    EXPECT_FALSE(fill_.yield());
}

// The hourglass while the fill is busy, and the pointer back at its end, also when a yield
// stopped the fill before it could say so.
TEST_F(FillStatusTest, BusyPointer) {
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    fill_.setBusyPointer(true);
    fill_.setBusyPointer(true); // once is enough; the end must not leave one behind
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    fill_.end();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    fill_.end();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
