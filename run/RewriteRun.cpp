#include "RewriteRun.h"

#include "Termination.h"

#include <utility>

namespace korvalin {

RewriteRun::RewriteRun(ApplicationLog& log, RewriteObserver& observer, const JournalStore& store)
    : log_(log), store_(store), observer_(observer) {}

bool RewriteRun::start(const TerminationGuard& termination) {
    termination_ = &termination;
    done_ = 0;
    failed_ = 0;
    stopped_ = false;
    finishSoon_ = false;
    halted_ = false;
    // The other run may take long; the window stays usable, and a signal ends the wait.
    bool asked = false;
    return lock_.take(store_, [&] {
        if (!std::exchange(asked, true))
            return observer_.waitForOtherRun();
        return observer_.yieldToEvents() == RunDecision::GoOn && !endingEarly();
    });
}

bool RewriteRun::endingEarly() const {
    return finishSoon_ || halted_ || (termination_ && termination_->caught());
}

RunDecision RewriteRun::fileDone(const QString& path, const std::optional<FileError>& error) {
    if (error) {
        // The files before it are logged first, so that the log keeps the order of the list.
        if (commitPending() == RunDecision::Stop)
            return RunDecision::Stop;
        return reportFailure(path, *error);
    }
    return writer_.batchFull() ? commitPending() : RunDecision::GoOn;
}

void RewriteRun::logInOrder(const QString& line) {
    commitPending();
    log_.file().WriteLog(line);
}

void RewriteRun::countAsDone(const QString& path) {
    commitPending();
    ++done_;
    log_.filePlaced(done_, path);
    observer_.filePutInPlace(done_, path);
}

RunEnd RewriteRun::settle(WalkEnd walked) {
    RunEnd end = walked == WalkEnd::Stopped ? RunEnd::Stopped : RunEnd::Completed;
    if (endingEarly()) {
        // Settled, not thrown away: what is done stays done, and the log says so. The program
        // goes on only when nothing but a halt asked for the end.
        const bool ending = finishSoon_ || (termination_ && termination_->caught());
        end = ending ? RunEnd::Terminated : RunEnd::Halted;
        stopped_ = true;
    } else if (walked == WalkEnd::Ended) {
        abandon();
        termination_ = nullptr;
        lock_.release();
        return RunEnd::Ended;
    }
    if (commitPending() == RunDecision::Stop && end == RunEnd::Completed)
        end = RunEnd::Stopped;
    termination_ = nullptr;
    lock_.release();
    return end;
}

RunDecision RewriteRun::reportFailure(const QString& path, const FileError& error) {
    ++failed_;
    log_.fileFailed(path, error);
    if (stopped_)
        return RunDecision::Stop;
    if (observer_.fileFailed(path, error) == RunDecision::Stop)
        stopped_ = true;
    return stopped_ ? RunDecision::Stop : RunDecision::GoOn;
}

RunDecision RewriteRun::commitPending() {
    if (writer_.pendingFiles() == 0)
        return RunDecision::GoOn;
    RunDecision decision = RunDecision::GoOn;
    writer_.commit([&](const FileRewriter::Committed& file) {
        const QString path = QString::fromStdString(file.label.text);
        if (file.error) {
            // Every file the commit reports is logged, also after a stop.
            if (reportFailure(path, *file.error) == RunDecision::Stop)
                decision = RunDecision::Stop;
            return decision == RunDecision::GoOn;
        }
        committed(file);
        if (!file.label.otherName) {
            ++done_;
            log_.filePlaced(done_, path);
            observer_.filePutInPlace(done_, path);
        }
        return true;
    });
    return decision;
}

void RewriteRun::abandon() {
    writer_.abandon();
}

} // namespace korvalin
