// Filling the list without dragging, offscreen: the list's menu with the desktop's file
// dialogs (answered from a script) and the paths of the command line. Both go through the
// drop's intake, with its messages, progress and sort.
#include "app/CommandLine.h"
#include "app/Form1.h"
#include "filelist/FileListModel.h"
#include "platform/FakePlatform.h"
#include "support/AppSettings.h"
#include "support/ProgramIdentity.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "common/Files.h"
#include "common/QtPrinters.h"
#include "common/RawPaths.h"
#include "common/WindowTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace korvalin;

namespace {

const QString kFinished = QStringLiteral("Eintragung beendet");

// Calls back while a file dialog or a message box is open.
class WatchingPlatform : public FakePlatform {
public:
    QStringList chooseFiles(const QString& caption, const QString& folder) override {
        if (onDialog)
            onDialog();
        return FakePlatform::chooseFiles(caption, folder);
    }
    MessageAnswer messageBox(const QString& text, const QString& caption, MessageButtons buttons,
                             MessageIcon icon) override {
        if (onMessage)
            onMessage();
        return FakePlatform::messageBox(text, caption, buttons, icon);
    }
    std::function<void()> onDialog;
    std::function<void()> onMessage;
};

// Files in a temporary folder of the test's own.
class SiteFolder {
public:
    SiteFolder() { EXPECT_TRUE(dir_.isValid()); }
    ~SiteFolder() { removeRawTree(QFile::encodeName(dir_.path())); }
    QString path(const QString& relative) const { return dir_.path() + '/' + relative; }
    QString file(const QString& relative) const {
        EXPECT_TRUE(makeRawFile(QFile::encodeName(path(relative))));
        return path(relative);
    }

private:
    QTemporaryDir dir_;
};

QStringList listed(const Form1& form) {
    QStringList list;
    for (int row = 0; row < const_cast<Form1&>(form).fileList().count(); ++row)
        list << const_cast<Form1&>(form).fileList().text(row);
    return list;
}

bool waitForIdle(const Form1& form) {
    return QTest::qWaitFor([&form] { return form.activity() == Form1::Activity::Idle; }, 10000);
}

class FillWithoutMouseTest : public test::WindowTest {
protected:
    QTreeView* liste() { return control<QTreeView>("Liste"); }

    // The list's menu from the keyboard, and an entry chosen by its access key.
    void menuEntry(Qt::Key accessKey) {
        liste()->setFocus();
        QTest::keyClick(liste(), Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, accessKey);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    QAction* entry(const char* name) { return liste()->findChild<QAction*>(name); }

    SiteFolder site_;
};

} // namespace

TEST_F(FillWithoutMouseTest, MenuEntriesFillTheListThroughTheFileDialogs) {
    const QString a = site_.file("a.htm"), e = site_.file("e.htm"), text = site_.file("b.txt");
    const QString c = site_.file("sub/c.html");
    site_.file("sub/_vti_cnf/d.htm");
    ASSERT_NE(entry("DateienMnu"), nullptr);
    EXPECT_EQ(entry("DateienMnu")->text(), "&Dateien hinzufügen ...");
    EXPECT_EQ(entry("OrdnerMnu")->text(), "&Ordner hinzufügen ...");

    // Files, among them one the extension list leaves out and one that has vanished.
    platform_.nextFiles = {{e, text, site_.path("weg.htm"), a}};
    menuEntry(Qt::Key_D);
    ASSERT_TRUE(waitForIdle(*form_));
    ASSERT_EQ(platform_.fileDialogs.size(), 1);
    EXPECT_EQ(platform_.fileDialogs[0].caption, "Dateien hinzufügen");
    EXPECT_EQ(platform_.fileDialogs[0].folder, QDir::homePath());
    EXPECT_FALSE(platform_.fileDialogs[0].forFolder);
    EXPECT_EQ(listed(*form_), (QStringList{a, e}));
    EXPECT_EQ(panel(1), "2 Dateien");
    EXPECT_EQ(panel(2), kFinished);
    EXPECT_EQ(control<QProgressBar>("Bar")->maximum(), 4) << "a step per chosen path";
    EXPECT_EQ(control<QProgressBar>("Bar")->value(), 0);

    // A folder, walked as a dropped one; the dialog starts where the last choice was made.
    platform_.nextFolders = {site_.path("sub")};
    menuEntry(Qt::Key_O);
    ASSERT_TRUE(waitForIdle(*form_));
    ASSERT_EQ(platform_.fileDialogs.size(), 2);
    EXPECT_EQ(platform_.fileDialogs[1].caption, "Ordner hinzufügen");
    EXPECT_EQ(platform_.fileDialogs[1].folder, site_.path("").chopped(1));
    EXPECT_TRUE(platform_.fileDialogs[1].forFolder);
    EXPECT_EQ(listed(*form_), (QStringList{a, e, c}));
    EXPECT_EQ(panel(1), "3 Dateien");

    // Cancelled dialogs change nothing.
    form_->SetStatusText("vorher");
    menuEntry(Qt::Key_D);
    menuEntry(Qt::Key_O);
    ASSERT_TRUE(waitForIdle(*form_));
    EXPECT_EQ(platform_.fileDialogs.size(), 4);
    EXPECT_EQ(platform_.fileDialogs[2].folder, site_.path("").chopped(1))
        << "after a folder, the next dialog starts beside it";
    EXPECT_EQ(listed(*form_), (QStringList{a, e, c}));
    EXPECT_EQ(panel(2), "vorher");
    EXPECT_TRUE(platform_.messages.isEmpty());
}

// The entries are offered when a drop would be taken; a fill that began while the dialog was
// open keeps the list to itself.
TEST(FillWithoutMouse, OnlyWhenADropWouldBeTaken) {
    SaveAppSetting("ShowOnceWarning", VersionText(1));
    WatchingPlatform platform;
    SiteFolder site;
    const QString dropped = site.file("gezogen.htm"), chosen = site.file("gewaehlt.htm");
    Form1 form(platform);
    form.Form_Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* liste = form.findChild<QTreeView*>("Liste");
    auto* files = liste->findChild<QAction*>("DateienMnu");
    auto* folder = liste->findChild<QAction*>("OrdnerMnu");

    // During a fill (here: dropped while the dialog was open) and during a run.
    platform.nextFiles = {{chosen}};
    platform.onDialog = [&] { form.Liste_OLEDragDrop({QUrl::fromLocalFile(dropped)}); };
    form.DateienHinzufuegen_Click();
    ASSERT_TRUE(waitForIdle(form));
    EXPECT_EQ(listed(form), QStringList{dropped});
    platform.onDialog = nullptr;

    bool offeredDuringFill = true, offeredDuringRun = true;
    form.Liste_OLEDragDrop({QUrl::fromLocalFile(chosen)});
    form.Liste_ContextMenu();
    offeredDuringFill = files->isEnabled() || folder->isEnabled();
    ASSERT_TRUE(waitForIdle(form));
    form.findChild<QPlainTextEdit*>("SucheText")->setPlainText("x");
    QTimer::singleShot(0, &form, [&] {
        form.Liste_ContextMenu();
        offeredDuringRun = files->isEnabled() || folder->isEnabled();
        form.DateienHinzufuegen_Click(); // as a click that arrives anyway
    });
    form.log().WriteLog(QString(), site.path("Korvalin.txt"), true);
    form.SuchenUndErsetzen();
    EXPECT_FALSE(offeredDuringFill);
    EXPECT_FALSE(offeredDuringRun);
    EXPECT_EQ(platform.fileDialogs.size(), 1) << "no dialog during the run";
    form.Liste_ContextMenu();
    EXPECT_TRUE(files->isEnabled());
    EXPECT_TRUE(folder->isEnabled());
}

// The command line's paths go into the list as a drop of them would, once the window is shown
// and the backup warning closed.
TEST(FillFromTheCommandLine, AfterTheBackupWarningAsIfDropped) {
    WatchingPlatform platform;
    SiteFolder site;
    const QString a = site.file("www/a.htm"), b = site.file("www/unten/b.php");
    site.file("www/bild.png");
    const QString single = site.file("einzeln.shtml");
    const QByteArray latin1Name = QFile::encodeName(site.path("")) + "M\xFCller.htm";
    ASSERT_TRUE(makeRawFile(latin1Name));

    int listedAtWarning = -1;
    bool shownAtWarning = false;
    Form1 form(platform);
    Form1::Activity activityAtWarning = Form1::Activity::Replacing;
    platform.onMessage = [&] {
        if (listedAtWarning < 0) {
            listedAtWarning = form.fileList().count();
            shownAtWarning = form.isVisible();
            activityAtWarning = form.activity();
        }
    };
    // The working folder is the site's; the command line names a folder, a file and a name
    // that is not UTF-8.
    const CommandLine line = readCommandLine({"www", "./einzeln.shtml", latin1Name, "www/a.htm"},
                                             QFile::encodeName(site.path("")));
    ASSERT_EQ(line.request, CommandLine::Request::Window);
    form.dropAtStart(line.paths);
    form.Form_Load(); // a first start of this version: the warning comes first
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.fileList().count() == 3; }, 10000));
    ASSERT_TRUE(waitForIdle(form));

    EXPECT_EQ(listedAtWarning, 0);
    EXPECT_EQ(activityAtWarning, Form1::Activity::Idle) << "the fill starts after the warning";
    EXPECT_TRUE(shownAtWarning);
    ASSERT_EQ(platform.messages.size(), 2);
    EXPECT_TRUE(platform.messages[0].text.startsWith("BITTE UNBEDINGT LESEN"));
    EXPECT_TRUE(platform.messages[1].text.startsWith("Der Verzeichnisname '" + site.path("M")))
        << platform.messages[1].text.toStdString();
    EXPECT_TRUE(platform.messages[1].text.endsWith(
        "'\renthält ungültige Zeichen und wird daher nicht berücksichtigt."));
    EXPECT_EQ(listed(form), (QStringList{single, a, b}));
    EXPECT_EQ(form.findChild<QLabel*>("Status_2")->text(), kFinished);
    EXPECT_EQ(form.findChild<QLabel*>("Status_1")->text(), "3 Dateien");
    EXPECT_EQ(form.findChild<QProgressBar*>("Bar")->maximum(), 4);
}
