// The window with the real platform layer, offscreen: the message boxes are Qt's own, and Qt's
// texts are German as the program loads them: "OK" and "Abbrechen" in the per-file prompt,
// "&Ja" and "&Nein" in the log question, the text boxes' menu.
#include "app/Form1.h"
#include "filelist/FileListModel.h"
#include "platform/QtPlatform.h"
#include "support/AppSettings.h"
#include "support/ProgramIdentity.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "common/Files.h"
#include "common/GermanTexts.h"
#include "common/QtPrinters.h"
#include "common/Waits.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace korvalin;

namespace {

using test::logLines;
using test::readFile;
using test::writeFile;

// What a message box showed when it opened.
struct SeenBox {
    QString title;
    QString text;
    QStringList buttons; // sorted
    QString defaultButton;
    QString escapeButton;
    QString checkBox; // its caption; empty without one
};

class GermanWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts are German, so without Qt's German translations every test here would
        // fail on wording rather than on behaviour.
        if (!test::qtSpeaksGerman())
            GTEST_SKIP() << test::withoutGermanQt();
        ASSERT_TRUE(folder_.isValid());
        // The test files go into site/ inside the temporary folder, which keeps them apart from
        // the log file at the folder's top.
        ASSERT_TRUE(QDir(folder_.path()).mkdir("site"));
        SaveAppSetting("ShowOnceWarning", VersionText(1));
        form_ = std::make_unique<Form1>(platform_);
        form_->Form_Load();
        // The test's keys and clicks go to the active window, so the form must be active before
        // any test starts.
        QApplication::setActiveWindow(form_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        // This gives the log the temporary path; the tests later read, count and delete the log
        // through logPath().
        form_->log().WriteLog(QString(), logPath(), true);
    }
    // This releases the window while the temporary folder and the platform it was built with still
    // exist.
    void TearDown() override { form_.reset(); }

    QString logPath() const { return folder_.filePath("Korvalin.txt"); }
    QString site(const QString& name) const { return folder_.filePath("site/" + name); }
    // Both tests use this: Btn_8 starts the replacement run and Btn_5 asks whether to delete the
    // log.
    QAbstractButton* btn(int index) {
        return form_->findChild<QAbstractButton*>(QStringLiteral("Btn_%1").arg(index));
    }

    // Once the next message box is open: what it shows, then `answer` with its keys.
    void whenBoxOpens(std::function<void(QMessageBox&)> answer) {
        // Cleared so that a click that opens no box leaves seen_ empty, and ASSERT_TRUE(seen_)
        // fails instead of reading the previous row's box.
        seen_.reset();
        // The box is modal and blocks inside the click, so only a timer firing in the box's own
        // event loop can see it; parenting it to the form ends it with the form.
        auto* poll = new QTimer(form_.get());
        QObject::connect(poll, &QTimer::timeout, form_.get(), [this, poll, answer] {
            // The timer may fire before the box is shown, so it only returns here and tries again
            // 10 ms later.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll->deleteLater();
            // Stopped at once because answer() may run nested event loops, in which a running
            // timer would fire again on the same box.
            poll->stop();
            SeenBox seen{box->windowTitle(), box->text(), {}, {}, {}, {}};
            for (QAbstractButton* button : box->buttons())
                seen.buttons << button->text();
            // Sorting makes the comparison independent of the order in which the style lays the
            // buttons out.
            seen.buttons.sort();
            seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : "";
            seen.escapeButton = box->escapeButton() ? box->escapeButton()->text() : "";
            seen.checkBox = box->checkBox() ? box->checkBox()->text() : "";
            seen_ = seen;
            // Keys sent by answer() must reach the box, so it is activated first.
            QApplication::setActiveWindow(box);
            EXPECT_TRUE(QTest::qWaitForWindowActive(box));
            answer(*box);
        });
        poll->start(10);
    }

    QtPlatform platform_;
    QTemporaryDir folder_;
    std::unique_ptr<Form1> form_;
    std::optional<SeenBox> seen_;
};

} // namespace

TEST_F(GermanWindowTest, PerFilePromptOffersOKAndAbbrechen) {
    const struct {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        bool goesOn;
    } rows[] = {
        {"Abbrechen clicked",
         [](QMessageBox& box) {
             for (QAbstractButton* button : box.buttons())
                 if (button->text() == "Abbrechen")
                     QTest::mouseClick(button, Qt::LeftButton);
         },
         false},
        {"Return: OK is the default",
         [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, true},
        {"Escape cancels", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
    };
    // For each answer, weg.htm is deleted after it was listed, so the run stops on it. unten.htm
    // is always changed before that happens, and oben.htm only when the run goes on. For example,
    // Return gives 2 changed files and 1 failed file, while Escape gives 1 and 1.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        form_->InitListe();
        // Removing the log first leaves only this row's run in it.
        QFile::remove(logPath());
        for (const char* name : {"oben.htm", "weg.htm", "unten.htm"})
            writeFile(site(name), "alt");
        for (const char* name : {"unten.htm", "weg.htm", "oben.htm"})
            form_->fileList().insertCheckedAtTop(site(name));
        form_->fileList().publishPending();
        ASSERT_TRUE(QFile::remove(site("weg.htm")));
        form_->findChild<QPlainTextEdit*>("SucheText")->setPlainText("alt");
        form_->findChild<QPlainTextEdit*>("ErsetzeText")->setPlainText("neu");

        whenBoxOpens(row.answer);
        // The box opens inside this click and is answered there by the poll, so seen_ is filled by
        // the time the click returns.
        QTest::mouseClick(btn(8), Qt::LeftButton);
        ASSERT_TRUE(seen_);
        EXPECT_EQ(seen_->title, "Korvalin");
        EXPECT_TRUE(seen_->text.startsWith("Folgende Datei liess sich nicht bearbeiten: \n\n" +
                                           site("weg.htm")));
        EXPECT_TRUE(seen_->text.endsWith("Klicken Sie 'OK', um fortzusetzen oder 'Abbrechen' um "
                                         "die Aktion zu beenden."));
        EXPECT_EQ(seen_->buttons, (QStringList{"Abbrechen", "OK"}));
        EXPECT_EQ(seen_->defaultButton, "OK");
        EXPECT_EQ(seen_->escapeButton, "Abbrechen");
        EXPECT_EQ(seen_->checkBox, "Bei weiteren Fehlern nicht mehr fragen");
        EXPECT_EQ(readFile(site("unten.htm")), "neu");
        EXPECT_EQ(readFile(site("oben.htm")), row.goesOn ? "neu" : "alt");
        // Only the last two lines of the log are checked; they hold the counts.
        EXPECT_EQ(
            logLines(logPath()).mid(logLines(logPath()).size() - 2),
            (QStringList{QStringLiteral("Anzahl veränderter Dateien: %1").arg(row.goesOn ? 2 : 1),
                         "Anzahl fehlgeschlagener Dateien: 1"}));
    }
}

TEST_F(GermanWindowTest, LogQuestionOffersJaAndNein) {
    const struct {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        bool deleted;
    } rows[] = {
        {"Alt+J", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_J, Qt::AltModifier); },
         true},
        {"Alt+N", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_N, Qt::AltModifier); },
         false},
        {"Alt+Y, the English key, does nothing; then Escape",
         [](QMessageBox& box) {
             // Alt+Y would be the key for the English "&Yes"; the German "&Ja" must not take it.
             QTest::keyClick(&box, Qt::Key_Y, Qt::AltModifier);
             // A button that took the key would be held down at once, and clicked when it
             // comes up.
             EXPECT_EQ(test::buttonHeldDown(&box), nullptr);
             EXPECT_TRUE(box.isVisible());
             if (box.isVisible())
                 QTest::keyClick(&box, Qt::Key_Escape);
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The log exists before every row, so whether it still exists afterwards shows the answer.
        writeFile(logPath(), "eine Zeile\r\n");
        whenBoxOpens(row.answer);
        QTest::mouseClick(btn(5), Qt::LeftButton);
        // The question is answered with an animated click, which closes it.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
        ASSERT_TRUE(seen_);
        EXPECT_EQ(seen_->title, "Korvalin");
        EXPECT_EQ(seen_->text, "Soll die Protokolldatei wirklich gelöscht werden?");
        EXPECT_EQ(seen_->buttons, (QStringList{"&Ja", "&Nein"}));
        EXPECT_EQ(seen_->defaultButton, "&Ja");
        EXPECT_EQ(QFile::exists(logPath()), !row.deleted);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(GermanWindowTest, TextBoxMenuInGerman) {
    auto* box = form_->findChild<QPlainTextEdit*>("SucheText");
    // The menu belongs to the caller, which the unique_ptr handles.
    std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section('\t', 0, 0);
    EXPECT_EQ(texts, (QStringList{"&Rückgängig", "Wieder&herstellen", "&Ausschneiden", "&Kopieren",
                                  "Einf&ügen", "Löschen", "Alles auswählen"}));
}
