// The main window without a mouse and through a screen reader's eyes: Return and Enter press
// the focused button, every control has a name and a reader hears what the user sees.
#include "app/Form1.h"
#include "dialogs/InfoFormCommercial.h"
#include "platform/FakePlatform.h"
#include "support/ProgramIdentity.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSlider>
#include <QTest>

#include "common/Controls.h"
#include "common/QtPrinters.h"
#include "common/Waits.h"
#include "common/WindowTest.h"

#include <gtest/gtest.h>

#include <functional>

using namespace korvalin;

namespace {

class KeyboardAndReaderTest : public test::WindowTest {
protected:
    void TearDown() override {
        WindowTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A key as the keyboard delivers it: to the widget that has the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
    }
    // What the platform was asked to do, in words.
    QStringList happened() const {
        QStringList seen;
        for (const FakePlatform::Message& message : platform_.messages)
            seen << "Meldung: " + message.text;
        for (const QString& path : platform_.editorStarted)
            seen << "Editor: " + path;
        for (const QString& target : platform_.opened)
            seen << "Geöffnet: " + target;
        if (platform_.endRequests > 0)
            seen << "Ende";
        return seen;
    }
    static QAccessibleInterface* reader(QWidget* widget) { return test::accessibleOf(widget); }
    static QString accessibleName(QWidget* widget) { return test::accessibleName(widget); }
    // The Info dialog the test opened, if it is open.
    static InfoFormCommercial* infoDialog() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* info = qobject_cast<InfoFormCommercial*>(window); info && info->isVisible())
                return info;
        return nullptr;
    }
};

} // namespace

TEST_F(KeyboardAndReaderTest, ReturnAndEnterPressTheFocusedButton) {
    const QString refusal =
        "Meldung: Ziehen Sie zunächst die zu bearbeitenden Dateien in die Liste.";
    const struct {
        const char* name;
        const char* focused;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList expected;
    } rows[] = {
        {"Return on Er&setzen", "Btn_8", Qt::Key_Return, Qt::NoModifier, {refusal}},
        {"Enter on the keypad", "Btn_8", Qt::Key_Enter, Qt::KeypadModifier, {refusal}},
        {"Space, as before", "Btn_8", Qt::Key_Space, Qt::NoModifier, {refusal}},
        {"Return on &Log öffnen",
         "Btn_4",
         Qt::Key_Return,
         Qt::NoModifier,
         {"Editor: " + form_->log().LogFilePath()}},
        {"Return on &Hilfe",
         "Btn_10",
         Qt::Key_Return,
         Qt::NoModifier,
         {"Geöffnet: " + AppFolder() + "hilfe/index.htm"}},
        {"Return on &Ende", "Btn_9", Qt::Key_Return, Qt::NoModifier, {"Ende"}},
        // Left to shortcuts and to the text boxes.
        {"Ctrl+Return on Er&setzen", "Btn_8", Qt::Key_Return, Qt::ControlModifier, {}},
        {"Return in Suche nach", "SucheText", Qt::Key_Return, Qt::NoModifier, {}},
        {"Return on a check box", "SameCaseChk", Qt::Key_Return, Qt::NoModifier, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        platform_ = FakePlatform();
        QWidget* focused = control(row.focused);
        focused->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focused);
        press(row.key, row.modifiers);
        // A click that Space starts ends with the key's release.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !test::buttonHeldDown(form_.get()); }));
        EXPECT_EQ(happened(), row.expected);
    }
    EXPECT_EQ(control<QPlainTextEdit>("SucheText")->toPlainText(), "\n") << "a line break";
    EXPECT_FALSE(control<QAbstractButton>("SameCaseChk")->isChecked());
}

// Reached by Tab from the list, as a user without a mouse gets there.
TEST_F(KeyboardAndReaderTest, ReturnAfterTabbingToErsetzen) {
    control("Liste")->setFocus();
    for (int i = 0; i < 20 && QApplication::focusWidget() != btn(8); ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), btn(8));
    press(Qt::Key_Return);
    ASSERT_EQ(platform_.messages.size(), 1);
    EXPECT_EQ(platform_.messages[0].text,
              "Ziehen Sie zunächst die zu bearbeitenden Dateien in die Liste.");
    // A held key repeats; it does not start the run again and again.
    QTest::sendKeyEvent(QTest::KeyAction::Press, btn(8), Qt::Key_Return, QString("\r"),
                        Qt::NoModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString("\r"), true);
    QApplication::sendEvent(btn(8), &repeat);
    QTest::sendKeyEvent(QTest::KeyAction::Release, btn(8), Qt::Key_Return, QString("\r"),
                        Qt::NoModifier);
    EXPECT_EQ(platform_.messages.size(), 2);
}

TEST_F(KeyboardAndReaderTest, ReturnOnSchliessenAndEscapeCloseTheInfoDialog) {
    const struct {
        const char* name;
        std::function<void()> keys;
    } rows[] = {
        {"Tab to &Schliessen, Return",
         [] {
             press(Qt::Key_Tab);
             ASSERT_EQ(QApplication::focusWidget()->objectName(), "Btn_3");
             press(Qt::Key_Return);
         }},
        {"Tab to &Schliessen, Enter",
         [] {
             press(Qt::Key_Tab);
             press(Qt::Key_Enter, Qt::KeypadModifier);
         }},
        {"Escape", [] { press(Qt::Key_Escape); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QApplication::setActiveWindow(form_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        QTest::keyClick(form_.get(), Qt::Key_I, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([] { return infoDialog() != nullptr; }));
        QPointer<InfoFormCommercial> info = infoDialog();
        ASSERT_TRUE(QTest::qWaitForWindowActive(info.data()));
        ASSERT_EQ(QApplication::focusWidget()->objectName(), "Btn_1");
        row.keys();
        EXPECT_FALSE(info && info->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(info.isNull()) << "unloaded";
        EXPECT_TRUE(platform_.opened.isEmpty());
    }
    // Return on "Tervanox besuchen" visits.
    QApplication::setActiveWindow(form_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(form_.get(), Qt::Key_I, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return infoDialog() != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(infoDialog()));
    press(Qt::Key_Return);
    EXPECT_EQ(platform_.opened, QStringList{"www.tervanox.example"});
}

TEST_F(KeyboardAndReaderTest, EveryControlHasTheNameAReaderSays) {
    const struct {
        const char* control;
        const char* name;
    } rows[] = {
        {"Frame1", "Kandidaten für Suchen und Ersetzen ..."},
        {"Liste", "Kandidaten für Suchen und Ersetzen"},
        {"Btn_1", "Alle auswählen"},
        {"Btn_2", "Keine Auswahl"},
        {"Btn_3", "Auswahl umkehren"},
        {"Btn_0", "Liste löschen"},
        {"Frame2", "Steuerung"},
        {"Label1_4", "Suche in"},
        {"ModeOpt_0", "Text"},
        {"ModeOpt_1", "HTML"},
        {"ModeOpt_2", "Text+HTML nach"},
        {"SucheText", "Suche nach"},
        {"SameCaseChk", "bei gleicher Schreibweise"},
        {"ErsetzeText", "ersetze durch"},
        {"NearChk", "falls in der Nähe (Umkreis: 200 Z.) von"},
        {"NearSlider", "Umkreis in Zeichen"},
        {"NearText", "in der Nähe von"},
        {"Btn_8", "Ersetzen"},
        {"Btn_4", "Log öffnen"},
        {"Btn_5", "Log löschen"},
        {"Btn_6", "Opt. öffnen"},
        {"Bar", "Fortschritt"},
        {"Btn_25", "Info"},
        {"Btn_10", "Hilfe"},
        {"Btn_9", "Ende"},
        {"Image1", "Tervanox Software"},
        {"Status", "Statuszeile"},
        {"Status_1", "0 Dateien"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(accessibleName(control(row.control)), QString::fromUtf8(row.name)) << row.control;

    // Whatever takes the focus or is pressed has a name, without access keys; a control added
    // later is held to it too.
    int named = 0;
    for (QWidget* widget : form_->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(form_.get()) ||
            !((widget->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(widget)))
            continue;
        const QString name = accessibleName(widget);
        EXPECT_FALSE(name.isEmpty()) << widget->objectName().toStdString();
        EXPECT_FALSE(name.contains('&')) << widget->objectName().toStdString();
        ++named;
    }
    EXPECT_GE(named, 21) << "the design's controls that take the focus";

    // The description is the tooltip.
    for (const char* name : {"Liste", "SucheText", "ErsetzeText", "NearText", "Image1"})
        EXPECT_EQ(reader(control(name))->text(QAccessible::Description), control(name)->toolTip())
            << name;
    EXPECT_FALSE(control("SucheText")->toolTip().isEmpty());
}

// A reader presents the main window as a frame with the program's title (a plain widget would
// be a "filler" to AT-SPI).
TEST_F(KeyboardAndReaderTest, MainWindowIsAFrame) {
    QAccessibleInterface* window = reader(form_.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Korvalin");
    EXPECT_GT(window->childCount(), 0);
}

// The logo is a link the keyboard reaches: after "&Ende", and Return, Enter and Space open the
// maker's site as a click does.
TEST_F(KeyboardAndReaderTest, LogoLinkByKeyboard) {
    btn(9)->setFocus();
    press(Qt::Key_Tab);
    QWidget* logo = control("Image1");
    ASSERT_EQ(QApplication::focusWidget(), logo);
    press(Qt::Key_Return);
    press(Qt::Key_Enter, Qt::KeypadModifier);
    press(Qt::Key_Space);
    press(Qt::Key_A); // no key of a link's
    EXPECT_EQ(platform_.opened, QStringList(3, "www.tervanox.example"));
    EXPECT_EQ(platform_.endRequests, 0);
    QTest::mouseClick(logo, Qt::LeftButton);
    EXPECT_EQ(platform_.opened.size(), 4);
}

TEST_F(KeyboardAndReaderTest, ReaderHearsTheSliderAndTheCaptionsAsTheyChange) {
    auto* slider = control<QSlider>("NearSlider");
    QAccessibleValueInterface* value = reader(slider)->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 200);
    EXPECT_EQ(value->minimumValue().toInt(), 1);
    EXPECT_EQ(value->maximumValue().toInt(), 2000);
    slider->setValue(350);
    EXPECT_EQ(value->currentValue().toInt(), 350);
    EXPECT_EQ(accessibleName(control("NearChk")), "falls in der Nähe (Umkreis: 350 Z.) von");

    form_->ShowFileCount(12);
    EXPECT_EQ(accessibleName(control("Status_1")), "12 Dateien");
    form_->SetStatusText("Eintragung beendet");
    EXPECT_EQ(accessibleName(control("Status_2")), "Eintragung beendet");
}

TEST_F(KeyboardAndReaderTest, InfoDialogControlsHaveNames) {
    QTest::mouseClick(btn(25), Qt::LeftButton);
    InfoFormCommercial* info = infoDialog();
    ASSERT_NE(info, nullptr);
    const struct {
        const char* control;
        const char* name;
    } rows[] = {
        {"Btn_1", "Tervanox besuchen"}, {"Btn_3", "Schliessen"}, {"Image1", "Tervanox Software"}};
    for (const auto& row : rows)
        EXPECT_EQ(accessibleName(test::findControl(info, row.control)), QString::fromUtf8(row.name))
            << row.control;
    EXPECT_TRUE(accessibleName(test::findControl(info, "Label_0")).startsWith("Korvalin (V4.5)"));
}

// "Er&setzen" and "bei gleicher &Schreibweise" share Alt+S, as "&Log öffnen" and "&Log l&öschen"
// share Alt+L and "&HTML" and "&Hilfe" Alt+H: the key moves the focus between them without
// pressing anything, and Return presses the button it reached.
TEST_F(KeyboardAndReaderTest, SharedAccessKeysMoveTheFocusAndReturnPresses) {
    const struct {
        Qt::Key key;
        QStringList reached; // in turn
    } rows[] = {
        {Qt::Key_S, {"SameCaseChk", "Btn_8", "SameCaseChk"}},
        {Qt::Key_L, {"Btn_4", "Btn_5", "Btn_4"}},
        {Qt::Key_H, {"ModeOpt_1", "Btn_10", "ModeOpt_1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reached.join(' ').toStdString());
        control("Liste")->setFocus();
        QStringList reached;
        for (qsizetype i = 0; i < row.reached.size(); ++i) {
            QTest::keyClick(form_.get(), row.key, Qt::AltModifier);
            // The focus moves at once; a button that took the key as its own would be held down.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return QApplication::focusWidget()->objectName() == row.reached[i]; }));
            EXPECT_EQ(test::buttonHeldDown(form_.get()), nullptr);
            reached << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(reached, row.reached);
    }
    EXPECT_TRUE(happened().isEmpty()) << "nothing pressed";
    EXPECT_FALSE(control<QAbstractButton>("SameCaseChk")->isChecked());
    EXPECT_EQ(form_->ReplaceMode(), ReplaceMode::TextAndHtml);

    for (int i = 0; i < 2 && QApplication::focusWidget() != btn(8); ++i)
        QTest::keyClick(form_.get(), Qt::Key_S, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), btn(8));
    EXPECT_TRUE(happened().isEmpty());
    press(Qt::Key_Return);
    EXPECT_EQ(happened(), QStringList{"Meldung: Ziehen Sie zunächst die zu bearbeitenden "
                                      "Dateien in die Liste."});
}

// In the list, the arrows highlight an entry, Space takes it out of the run or back in, and
// Return opens it for editing as a double click does.
TEST_F(KeyboardAndReaderTest, ListEntriesByKeyboard) {
    for (const char* path : {"/s/b.htm", "/s/a.htm"})
        form_->fileList().insertCheckedAtTop(path);
    form_->fileList().publishPending();
    QCoreApplication::processEvents();
    control("Liste")->setFocus();
    press(Qt::Key_Down);
    ASSERT_GE(form_->highlightedRow(), 0);
    press(Qt::Key_Space);
    EXPECT_FALSE(form_->fileList().isChecked(form_->highlightedRow()));
    EXPECT_TRUE(form_->fileList().isChecked(1 - form_->highlightedRow()));
    press(Qt::Key_Space);
    EXPECT_TRUE(form_->fileList().isChecked(form_->highlightedRow()));
    press(Qt::Key_Return);
    EXPECT_EQ(platform_.edited, QStringList{form_->fileList().text(form_->highlightedRow())});
}
