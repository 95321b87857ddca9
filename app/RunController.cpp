#include "RunController.h"

#include "filelist/FileListModel.h"
#include "platform/Platform.h"
#include "run/ApplicationLog.h"
#include "run/JournalStore.h"
#include "support/ProgramIdentity.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace korvalin {

RunController::RunController(FileListModel& list, Platform& platform, ApplicationLog& log,
                             const JournalStore& journals)
    : list_(list), platform_(platform), log_(log), journals_(journals) {}

bool RunController::allows(Action action) const {
    switch (action) {
    case Action::ClearList:
    case Action::Sort:
    case Action::Drop:
    case Action::Replace:
    case Action::Undo:
        // A fill or a run works through the list while it yields: the list must hold still,
        // and a second run must not start from within the first. A preview's copy of the list
        // and its settings are kept apart from a run that would change the files under it.
        return activity_ == Activity::Idle;
    case Action::Preview:
        // A preview may be asked for anew while one is worked out, but not during a fill or a
        // run.
        return activity_ == Activity::Idle || activity_ == Activity::Previewing;
    case Action::Stop:
        // Only a run and an undo stop after the file at hand and leave the window be.
        return activity_ == Activity::Replacing || activity_ == Activity::Undoing;
    }
    return false;
}

void RunController::setActivity(Activity activity) {
    if (std::exchange(activity_, activity) != activity)
        emit activityChanged(activity);
}

void RunController::fillStarting() {
    setActivity(Activity::Filling);
}

void RunController::fillEnded() {
    setActivity(Activity::Idle);
}

void RunController::previewComputing(bool computing) {
    if (computing)
        setActivity(Activity::Previewing);
    else if (activity_ == Activity::Previewing)
        setActivity(Activity::Idle);
}

void RunController::startRewrite(Activity activity, RewriteRun& run) {
    setActivity(activity);
    run_ = &run;
    quietFailures_ = false;
    emit ruleLocked(true);
}

void RunController::endRewrite(RunEnd end) {
    run_ = nullptr;
    setActivity(Activity::Idle);
    emit ruleLocked(false);
    // A run that did not wait for another says nothing more.
    if (end == RunEnd::NotStarted)
        emit statusTextChanged(QString());
}

RunResult RunController::replace(const RunRequest& request) {
    return replaceWith([&](ReplaceRun& run) { return run.run(request); });
}

RunResult RunController::replaceTicked(const RunRequest& request,
                                       const std::vector<TickedFile>& ticked) {
    return replaceWith([&](ReplaceRun& run) { return run.run(request, ticked); });
}

RunResult RunController::replaceWith(const std::function<RunResult(ReplaceRun&)>& walk) {
    emit filesChanging();
    ReplaceRun run(log_, *this, journals_);
    startRewrite(Activity::Replacing, run);
    lastRun_ = walk(run);
    endRewrite(lastRun_->end);
    emit runEnded(*lastRun_);
    settle();
    return *lastRun_;
}

UndoResult RunController::undo() {
    return undoOrDiscard(false);
}

UndoResult RunController::discard() {
    return undoOrDiscard(true);
}

UndoResult RunController::undoOrDiscard(bool discard) {
    discarding_ = discard;
    UndoRun undo(log_, *this, journals_);
    startRewrite(Activity::Undoing, undo);
    const UndoResult result = discard ? undo.discard() : undo.run();
    endRewrite(result.end);
    if (result.run == UndoResult::Run::Damaged)
        platform_.messageBox(result.damage, ProgramTitle(), MessageButtons::Ok,
                             MessageIcon::Critical);
    else if (result.end != RunEnd::Ended && result.end != RunEnd::Terminated &&
             !result.leftAlone.empty())
        platform_.messageBox(leftAloneText(result.leftAlone, result.run == UndoResult::Run::Kept),
                             ProgramTitle(), MessageButtons::Ok, MessageIcon::Information);
    emit undoEnded(result);
    settle();
    return result;
}

void RunController::endSoon(Ending ending) {
    ending_ = std::max(ending_, ending);
    if (!run_)
        return;
    if (ending_ == Ending::Halt)
        run_->halt();
    else
        run_->finishSoon();
}

void RunController::stop() {
    if (run_)
        endSoon(Ending::Halt);
}

void RunController::end() {
    // What the progress bar passed stays done: the pending files go in place first, and the
    // program ends once the run has settled.
    if (run_) {
        endSoon(Ending::End);
        return;
    }
    // Nothing is pending elsewhere: a fill stops at its next yield, should the end return.
    ending_ = Ending::Ended;
    platform_.endProgram();
}

bool RunController::requestClose() {
    if (activity_ != Activity::Filling && activity_ != Activity::Replacing &&
        activity_ != Activity::Undoing)
        return true;
    // Left to itself, the work would go on unseen. It ends, a run after the file at hand with
    // its pending files in place, and the window closes when it has.
    endSoon(Ending::Close);
    return false;
}

void RunController::settle() {
    switch (ending_) {
    case Ending::None:
    case Ending::Ended:
        return;
    case Ending::Halt:
        ending_ = Ending::None;
        return;
    case Ending::Close:
        ending_ = Ending::None;
        emit closeNow();
        return;
    case Ending::End:
        ending_ = Ending::Ended;
        platform_.endProgram();
        return;
    }
}

int RunController::entryCount() const {
    return list_.count();
}

std::optional<ListedFile> RunController::checkedEntry(int row) {
    if (row >= list_.count() || !list_.isChecked(row))
        return std::nullopt;
    return ListedFile(list_.text(row), list_.identity(row));
}

void RunController::runStarted(int entryCount) {
    sinceEvents_.invalidate();
    emit progressRangeChanged(entryCount);
    emit progressMoved(0);
    emit statusTextChanged(runningStatusText());
}

void RunController::progressChanged(int value) {
    emit progressMoved(value);
}

RunDecision RunController::fileFailed(const QString& path, const FileError& error) {
    if (quietFailures_)
        return RunDecision::GoOn; // logged, and counted in the end report
    const CheckedAnswer answer = platform_.messageBoxWithCheck(
        failurePromptText(path, error), ProgramTitle(), MessageButtons::OkCancel, MessageIcon::None,
        failurePromptCheckText());
    if (answer.answer != MessageAnswer::Ok)
        return RunDecision::Stop;
    quietFailures_ = answer.checked;
    return RunDecision::GoOn;
}

RunDecision RunController::yieldToEvents() {
    // Often enough for the window to keep up with the screen and to take a click at once, but
    // not after every small file: a look at the event queue for each one costs a run of many
    // small pages more than its own system calls.
    constexpr qint64 kEventsEveryMs = 8;
    if (!sinceEvents_.isValid() || sinceEvents_.hasExpired(kEventsEveryMs)) {
        QCoreApplication::processEvents();
        sinceEvents_.start();
    }
    // Asked to end early, the run settles after the file at hand and gives its end report.
    return ending_ == Ending::None ? RunDecision::GoOn : RunDecision::Stop;
}

bool RunController::waitForOtherRun() {
    if (platform_.messageBox(waitQuestionText(), ProgramTitle(), MessageButtons::YesNo,
                             MessageIcon::Question) != MessageAnswer::Yes)
        return false;
    emit statusTextChanged(waitingStatusText());
    return true;
}

void RunController::runFinished(const RunResult& result) {
    emit progressMoved(0);
    emit statusTextChanged(finishedStatusText(result));
}

bool RunController::confirm(const Journal& journal) {
    if (!discarding_ && !journal.damage.isEmpty())
        return true; // the undo refuses it with its own message
    const bool yes =
        platform_.messageBox(discarding_ ? discardQuestionText(journal) : undoQuestionText(journal),
                             ProgramTitle(), MessageButtons::YesNo,
                             MessageIcon::Question) == MessageAnswer::Yes;
    if (yes && !discarding_)
        emit filesChanging();
    return yes;
}

void RunController::undoStarted(int files) {
    sinceEvents_.invalidate();
    emit progressRangeChanged(files);
    emit progressMoved(0);
    emit statusTextChanged(undoingStatusText());
}

void RunController::undoFinished(const UndoResult& result) {
    emit progressMoved(0);
    emit statusTextChanged(undoneStatusText(result));
}

} // namespace korvalin
