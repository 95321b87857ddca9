#pragma once

#include "run/ReplaceRun.h"
#include "run/UndoRun.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace korvalin {

class ApplicationLog;
class FileListModel;
class JournalStore;
class Platform;

// The window's long work and what may happen meanwhile, without a widget: which work is under
// way, what the user may start now, "&Ende" and the close box during work, and the replace run
// and the undo over the list, which yield to the event loop once per entry. It asks the user
// through the platform layer and tells the window what to show through its signals.
class RunController : public QObject, private RunObserver, private UndoObserver {
    Q_OBJECT

public:
    // The long operation in progress. A fill and a run yield to the event loop while they
    // work; a preview works on a copy of the list on a thread of its own.
    enum class Activity { Idle, Filling, Replacing, Previewing, Undoing };
    // What the user may ask for while a long operation may be under way.
    // Stop: Escape and "Anhalten" (stop()).
    enum class Action { ClearList, Sort, Drop, Replace, Preview, Undo, Stop };

    RunController(FileListModel& list, Platform& platform, ApplicationLog& log,
                  const JournalStore& journals);

    Activity activity() const { return activity_; }
    // Whether the operation in progress lets the action start now.
    bool allows(Action action) const;

    // A fill starts (the drop is accepted) and ends; a preview starts and stops computing.
    void fillStarting();
    void fillEnded();
    void previewComputing(bool computing);
    // The work has ended and been told of: a close asked for meanwhile happens now.
    void settle();

    // The replace run over the checked entries with the request taken at the click; an undo of
    // the newest run, or its journal discarded. Each returns when the work has ended.
    RunResult replace(const RunRequest& request);
    // The run over the occurrences ticked in a preview, with the preview's request.
    RunResult replaceTicked(const RunRequest& request, const std::vector<TickedFile>& ticked);
    UndoResult undo();
    UndoResult discard();
    // What the last replace run did; nothing before the first.
    const std::optional<RunResult>& lastRun() const { return lastRun_; }

    // Escape and "Anhalten": a run or an undo ends after the file at hand, as the failure
    // prompt's "Abbrechen" ends it (its pending files put in place, its end report given), and
    // the window goes on. Nothing else stops.
    void stop();
    // "&Ende": the program ends. A run or an undo ends first after the file at hand, with its
    // pending files put in place and its end report given; anything else ends at its next yield.
    void end();
    // Whether "&Ende" or the close box asked the work at hand to stop.
    bool stopRequested() const { return ending_ == Ending::Close || ending_ >= Ending::End; }
    // The close box: true when the window may close now. During a fill, a run or an undo it
    // may not: the work ends (a run after the file at hand, with its pending files in place),
    // and closeNow() follows when it has.
    bool requestClose();

signals:
    void activityChanged(korvalin::RunController::Activity activity);
    // While a run or an undo works, the controls that make up the rule are locked: the rule
    // read for each file is the rule of the click.
    void ruleLocked(bool locked);
    void progressRangeChanged(int maximum);
    void progressMoved(int value);
    void statusTextChanged(const QString& text);
    // The files change (a run or an undo takes place): an open preview no longer shows them.
    void filesChanging();
    void runEnded(const korvalin::RunResult& result);
    void undoEnded(const korvalin::UndoResult& result);
    // Work that the close box ended has come to its end: the window closes now.
    void closeNow();

private:
    // Why the work at hand is to end early, and what follows when it has; ordered by strength.
    enum class Ending {
        None,
        Halt,  // the window goes on
        Close, // the window closes
        End,   // the program ends
        Ended, // the program has been told to end
    };

    void setActivity(Activity activity);
    RunResult replaceWith(const std::function<RunResult(ReplaceRun&)>& walk);
    void startRewrite(Activity activity, RewriteRun& run);
    void endRewrite(RunEnd end);
    UndoResult undoOrDiscard(bool discard);
    // The work at hand is asked to end after the file at hand: `ending` unless a stronger
    // ending was asked for already.
    void endSoon(Ending ending);

    // RunObserver and UndoObserver.
    int entryCount() const override;
    std::optional<ListedFile> checkedEntry(int row) override;
    void runStarted(int entryCount) override;
    void progressChanged(int value) override;
    RunDecision fileFailed(const QString& path, const FileError& error) override;
    RunDecision yieldToEvents() override;
    bool waitForOtherRun() override;
    void runFinished(const RunResult& result) override;
    bool confirm(const Journal& journal) override;
    void undoStarted(int files) override;
    void undoFinished(const UndoResult& result) override;

    FileListModel& list_;
    Platform& platform_;
    ApplicationLog& log_;
    const JournalStore& journals_;
    Activity activity_ = Activity::Idle;
    Ending ending_ = Ending::None;
    // The failure prompt's check box was ticked with OK: this run asks no more.
    bool quietFailures_ = false;
    RewriteRun* run_ = nullptr; // while a replace run or an undo is in progress
    bool discarding_ = false;   // what confirm() asks: to discard the run, or to take it back
    std::optional<RunResult> lastRun_;
    QElapsedTimer sinceEvents_; // since the run or undo last let the window handle its events
};

} // namespace korvalin
