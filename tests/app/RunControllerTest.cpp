// The window's long work without the window: what each activity allows, the close box and
// "&Ende" during a run, and what the controller tells the window to show.
#include "app/RunController.h"

#include "common/Files.h"
#include "common/QtPrinters.h"
#include "filelist/FileListModel.h"
#include "platform/FakePlatform.h"
#include "run/ApplicationLog.h"
#include "run/JournalStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

namespace korvalin {
namespace {

using Activity = RunController::Activity;
using Action = RunController::Action;

class RunControllerTest : public ::testing::Test {
protected:
    void SetUp() override { log_.WriteLog(QString(), folder_.filePath("Korvalin.txt"), true); }
    QString site(const QString& name) const { return folder_.filePath(name); }
    void files(const QStringList& names) {
        for (const QString& name : names) {
            test::writeFile(site(name), "alt");
            list_.insertCheckedAtTop(site(name));
        }
        list_.publishPending();
    }

    QTemporaryDir folder_;
    FileListModel list_;
    FakePlatform platform_;
    ApplicationLog log_{folder_.path() + "/"};
    JournalStore journals_{folder_.path() + "/data/Journal"};
    RunController controller_{list_, platform_, log_, journals_};
};

// Whatever works through the list keeps it still: only a preview may be asked for anew while
// one is worked out.
TEST_F(RunControllerTest, WhatEachActivityAllows) {
    const struct {
        Activity activity;
        bool previewAllowed;
        bool othersAllowed;
    } rows[] = {
        {Activity::Idle, true, true},
        {Activity::Filling, false, false},
        {Activity::Previewing, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.activity));
        controller_.previewComputing(false);
        controller_.fillEnded();
        if (row.activity == Activity::Filling)
            controller_.fillStarting();
        if (row.activity == Activity::Previewing)
            controller_.previewComputing(true);
        ASSERT_EQ(controller_.activity(), row.activity);
        EXPECT_EQ(controller_.allows(Action::Preview), row.previewAllowed);
        for (const Action action :
             {Action::ClearList, Action::Sort, Action::Drop, Action::Replace, Action::Undo})
            EXPECT_EQ(controller_.allows(action), row.othersAllowed) << static_cast<int>(action);
        EXPECT_FALSE(controller_.allows(Action::Stop)) << "only a run or an undo stops";
        // The close box closes at once unless a fill, a run or an undo is under way.
        QSignalSpy closeNow(&controller_, &RunController::closeNow);
        EXPECT_EQ(controller_.requestClose(), row.activity != Activity::Filling);
        if (row.activity == Activity::Filling) {
            controller_.fillEnded();
            controller_.settle();
            EXPECT_EQ(closeNow.count(), 1);
        }
    }
}

// A run tells the window what to show: the rule locked while it works, the progress, the status
// texts; the close box during it settles the file at hand, and the window closes after.
TEST_F(RunControllerTest, ARunAndTheCloseBox) {
    files({"a.htm", "b.htm", "c.htm"});
    QSignalSpy locked(&controller_, &RunController::ruleLocked);
    QSignalSpy status(&controller_, &RunController::statusTextChanged);
    QSignalSpy closeNow(&controller_, &RunController::closeNow);
    QSignalSpy ended(&controller_, &RunController::runEnded);
    bool asked = false;
    QObject::connect(&controller_, &RunController::progressMoved, &controller_, [&](int value) {
        if (value == 1 && !asked) {
            asked = true;
            EXPECT_EQ(controller_.activity(), Activity::Replacing);
            EXPECT_FALSE(controller_.allows(Action::Undo));
            EXPECT_FALSE(controller_.requestClose());
        }
    });
    const RunResult result = controller_.replace(
        makeRunRequest("alt", "neu", CaseRule::Exact, ReplaceMode::TextAndHtml));
    EXPECT_EQ(result.end, RunEnd::Terminated);
    // The close came as the second entry's turn began: the first is in place, nothing more.
    EXPECT_EQ(result.changedFiles, 1);
    EXPECT_EQ(controller_.lastRun()->changedFiles, 1);
    ASSERT_EQ(locked.count(), 2);
    EXPECT_TRUE(locked[0][0].toBool());
    EXPECT_FALSE(locked[1][0].toBool());
    ASSERT_GE(status.count(), 2);
    EXPECT_EQ(status.first()[0].toString(), "Ersetzen läuft ...");
    EXPECT_EQ(status.last()[0].toString(), "Ersetzen beendet: 1 Dateien verändert.");
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(closeNow.count(), 1);
    EXPECT_EQ(controller_.activity(), Activity::Idle);
}

// The three ways to end a run early all settle the file at hand and give the end report; then a
// halt leaves the window be, the close box closes it, and "&Ende" ends the program.
TEST_F(RunControllerTest, HowARunEndsEarly) {
    const struct {
        const char* name;
        void (RunController::*ask)();
        RunEnd end;
        const char* status;
        int closes;
        int programEnds;
    } rows[] = {
        {"halt", &RunController::stop, RunEnd::Halted, "Ersetzen angehalten: 1 Dateien verändert.",
         0, 0},
        {"end", &RunController::end, RunEnd::Terminated, "Ersetzen beendet: 1 Dateien verändert.",
         0, 1},
    };
    files({"a.htm", "b.htm", "c.htm"});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* name : {"a.htm", "b.htm", "c.htm"})
            test::writeFile(site(name), "alt");
        platform_.endRequests = 0;
        QSignalSpy status(&controller_, &RunController::statusTextChanged);
        QSignalSpy closeNow(&controller_, &RunController::closeNow);
        int programEndsAtTheRunsEnd = -1;
        const QMetaObject::Connection ended =
            QObject::connect(&controller_, &RunController::runEnded, &controller_,
                             [&] { programEndsAtTheRunsEnd = platform_.endRequests; });
        bool asked = false;
        const QMetaObject::Connection moved = QObject::connect(
            &controller_, &RunController::progressMoved, &controller_, [&](int value) {
                if (value == 1 && !std::exchange(asked, true)) {
                    EXPECT_TRUE(controller_.allows(Action::Stop));
                    (controller_.*row.ask)();
                }
            });
        const RunResult result = controller_.replace(
            makeRunRequest("alt", "neu", CaseRule::Exact, ReplaceMode::TextAndHtml));
        QObject::disconnect(moved);
        QObject::disconnect(ended);
        EXPECT_EQ(result.end, row.end);
        EXPECT_EQ(result.changedFiles, 1);
        // The list's last entry, handled first, is in place; nothing further was read.
        EXPECT_EQ(test::readFile(site("a.htm")), "neu");
        EXPECT_EQ(test::readFile(site("b.htm")), "alt");
        EXPECT_EQ(test::readFile(site("c.htm")), "alt");
        ASSERT_GE(status.count(), 1);
        EXPECT_EQ(status.last()[0].toString(), row.status);
        EXPECT_EQ(closeNow.count(), row.closes);
        EXPECT_EQ(programEndsAtTheRunsEnd, 0) << "the end report comes first";
        EXPECT_EQ(platform_.endRequests, row.programEnds);
        EXPECT_EQ(controller_.activity(), Activity::Idle);
    }
    // Without a run, a halt does nothing and "&Ende" ends at once.
    platform_.endRequests = 0;
    controller_.stop();
    EXPECT_EQ(platform_.endRequests, 0);
    controller_.end();
    EXPECT_EQ(platform_.endRequests, 1);
}

// An undo with no run to take back asks nothing and changes nothing.
TEST_F(RunControllerTest, AnUndoWithoutARun) {
    QSignalSpy ended(&controller_, &RunController::undoEnded);
    const UndoResult result = controller_.undo();
    EXPECT_EQ(result.run, UndoResult::Run::None);
    EXPECT_TRUE(platform_.messages.isEmpty());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(controller_.activity(), Activity::Idle);
}

} // namespace
} // namespace korvalin
