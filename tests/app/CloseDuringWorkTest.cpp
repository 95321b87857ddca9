// The close box while the window works: a fill, a run or a preview ends as "&Ende" would end
// it (a run settles its pending files first), and then the window closes, storing its
// placement. The window is never hidden while work goes on.
#include "app/Form1.h"
#include "dialogs/PreviewDialog.h"
#include "filelist/FileListModel.h"
#include "platform/FakePlatform.h"
#include "support/AppSettings.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "common/Files.h"
#include "common/QtPrinters.h"
#include "common/WindowTest.h"

#include <gtest/gtest.h>

using namespace korvalin;

namespace {

using test::folderNames;
using test::logLines;
using test::readFile;
using test::writeFile;

class CloseDuringWorkTest : public test::SiteWindowTest {
protected:
    // The placement that the close stored matches where the window was.
    void expectPlacementStored(const QRect& frame) {
        const double perPixel = 1440.0 / 96;
        EXPECT_EQ(GetAppSetting("_Left").toDouble(), frame.x() * perPixel);
        EXPECT_EQ(GetAppSetting("_Top").toDouble(), frame.y() * perPixel);
        EXPECT_EQ(GetAppSetting("_Width").toDouble(), frame.width() * perPixel);
        EXPECT_EQ(GetAppSetting("_Height").toDouble(), frame.height() * perPixel);
    }
    // The close box, once the work has begun: the window still shows and says whether it
    // took the close.
    void closeAtFirstYield() {
        QTimer::singleShot(0, form_.get(), [this] {
            activityAtClose_ = form_->activity();
            closedAtOnce_ = form_->close();
            visibleAfterClose_ = form_->isVisible();
        });
    }

    Form1::Activity activityAtClose_ = Form1::Activity::Idle;
    bool closedAtOnce_ = true;
    bool visibleAfterClose_ = false;
};

} // namespace

TEST_F(CloseDuringWorkTest, ARunSettlesItsPendingFilesThenTheWindowCloses) {
    files({{"oben.htm", "alt"}, {"mitte.htm", "alt"}, {"unten.htm", "alt"}});
    const QRect frame = form_->frameGeometry();
    bool visibleAtTheRunsEnd = false;
    QObject::connect(form_.get(), &Form1::runEnded, form_.get(),
                     [&] { visibleAtTheRunsEnd = form_->isVisible(); });
    control<QPlainTextEdit>("SucheText")->setPlainText("alt");
    control<QPlainTextEdit>("ErsetzeText")->setPlainText("neu");
    closeAtFirstYield();
    QTest::mouseClick(btn(8), Qt::LeftButton);

    EXPECT_EQ(activityAtClose_, Form1::Activity::Replacing);
    EXPECT_FALSE(closedAtOnce_);
    EXPECT_TRUE(visibleAfterClose_) << "never a hidden run";
    EXPECT_TRUE(visibleAtTheRunsEnd);
    ASSERT_TRUE(form_->lastRun());
    EXPECT_EQ(form_->lastRun()->end, RunEnd::Terminated);
    EXPECT_EQ(form_->lastRun()->changedFiles, 1);
    // The file at hand was finished and put in place; nothing further was read.
    EXPECT_EQ(readFile(site("unten.htm")), "neu");
    EXPECT_EQ(readFile(site("mitte.htm")), "alt");
    EXPECT_EQ(readFile(site("oben.htm")), "alt");
    EXPECT_EQ(folderNames(folder_.filePath("site")),
              (QStringList{"mitte.htm", "oben.htm", "unten.htm"}));
    EXPECT_EQ(logLines(logPath()).mid(6),
              (QStringList{"1: " + site("unten.htm"), "Anzahl veränderter Dateien: 1"}));
    EXPECT_EQ(panel(2), "Ersetzen beendet: 1 Dateien verändert.");
    EXPECT_EQ(platform_.endRequests, 0);
    EXPECT_TRUE(platform_.messages.isEmpty());
    // Then the window closed as the close box closes it.
    EXPECT_FALSE(form_->isVisible());
    expectPlacementStored(frame);
}

// An undo closed the same way: the file at hand goes back, the rest waits for the next undo.
TEST_F(CloseDuringWorkTest, AnUndoSettlesThenTheWindowCloses) {
    files({{"oben.htm", "alt"}, {"mitte.htm", "alt"}, {"unten.htm", "alt"}});
    control<QPlainTextEdit>("SucheText")->setPlainText("alt");
    control<QPlainTextEdit>("ErsetzeText")->setPlainText("neu");
    QTest::mouseClick(btn(8), Qt::LeftButton);
    ASSERT_EQ(panel(2), "Ersetzen beendet: 3 Dateien verändert.");
    std::optional<UndoResult> undone;
    QObject::connect(form_.get(), &Form1::undoEnded, form_.get(),
                     [&](const UndoResult& result) { undone = result; });
    platform_.answers = {MessageAnswer::Yes};
    closeAtFirstYield();
    form_->Rueckgaengig_Click();

    EXPECT_EQ(activityAtClose_, Form1::Activity::Undoing);
    EXPECT_FALSE(closedAtOnce_);
    EXPECT_TRUE(visibleAfterClose_) << "never a hidden undo";
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->end, RunEnd::Terminated);
    EXPECT_EQ(undone->restoredFiles, 1);
    EXPECT_EQ(readFile(site("unten.htm")), "alt");
    EXPECT_EQ(readFile(site("mitte.htm")), "neu");
    EXPECT_EQ(panel(2), "Rückgängig machen beendet: 1 Dateien zurückgesetzt.");
    EXPECT_FALSE(form_->isVisible());
    // The journal stays: the next undo finishes the job.
    EXPECT_TRUE(form_->journals().hasJournal());
}

TEST_F(CloseDuringWorkTest, AFillStopsThenTheWindowCloses) {
    for (int folder = 0; folder < 20; ++folder) {
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("site/%1").arg(folder)));
        for (int page = 0; page < 10; ++page)
            writeFile(site(QStringLiteral("%1/%2.htm").arg(folder).arg(page)), "alt");
    }
    const QRect frame = form_->frameGeometry();
    form_->Liste_OLEDragDrop({QUrl::fromLocalFile(folder_.filePath("site"))});
    closeAtFirstYield();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form_->isVisible(); }, 10000));

    EXPECT_EQ(activityAtClose_, Form1::Activity::Filling);
    EXPECT_FALSE(closedAtOnce_);
    EXPECT_TRUE(visibleAfterClose_);
    EXPECT_EQ(form_->activity(), Form1::Activity::Idle);
    EXPECT_LT(form_->fileList().count(), 200) << "stopped before the end";
    EXPECT_NE(panel(2), "Eintragung beendet");
    EXPECT_EQ(platform_.endRequests, 0);
    expectPlacementStored(frame);
}

TEST_F(CloseDuringWorkTest, APreviewStopsAndGoesWithTheWindow) {
    std::vector<std::pair<QString, QByteArray>> pages;
    for (int page = 0; page < 2000; ++page)
        pages.emplace_back(QStringLiteral("%1.htm").arg(page, 4, 10, QLatin1Char('0')),
                           QByteArray(4096, 'a') + "alt");
    files(pages);
    const QRect frame = form_->frameGeometry();
    control<QPlainTextEdit>("SucheText")->setPlainText("alt");
    form_->Vorschau_Click();
    auto* preview = form_->preview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->computing()) << "still at work when the window closes";
    ASSERT_EQ(form_->activity(), Form1::Activity::Previewing);

    EXPECT_TRUE(form_->close());
    EXPECT_FALSE(preview->computing());
    EXPECT_FALSE(preview->isVisible());
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(form_->activity(), Form1::Activity::Idle);
    expectPlacementStored(frame);
    EXPECT_EQ(readFile(site("0000.htm")), QByteArray(4096, 'a') + "alt");
}
