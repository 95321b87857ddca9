#pragma once

#include "ApplicationLog.h"
#include "EntryWalk.h"
#include "JournalStore.h"
#include "RunLock.h"
#include "RunLog.h"
#include "RunRequest.h"
#include "disk/FileRewriter.h"

#include <QString>

#include <optional>

namespace korvalin {

class TerminationGuard;

// What a run or an undo tells the window (or the command line) and asks of it.
class RewriteObserver {
public:
    virtual ~RewriteObserver() = default;
    // Another run or undo holds the runs' lock: true waits until it ends (yieldToEvents() is
    // asked meanwhile, and Stop gives up), false gives up at once. Either way nothing has been
    // done yet.
    virtual bool waitForOtherRun() = 0;
    // The number of entries (a run) or files (an undo) handled so far.
    virtual void progressChanged(int value) = 0;
    // A file failed and its log line is written: go on with the next, or stop.
    virtual RunDecision fileFailed(const QString& path, const FileError& error) = 0;
    // Once per entry or file, and while waiting for another run. Stop ends the work at once:
    // nothing more is written, not even the end report, unless the run was asked to end early
    // (finishSoon(), halt()): then it settles as asked.
    virtual RunDecision yieldToEvents() = 0;
    // A file is in place, logged under `number`.
    virtual void filePutInPlace(int number, const QString& path) {
        (void)number;
        (void)path;
    }
};

// What a replace run and an undo share: the runs' lock, the rewriter and its batch, the numbered
// log line of each file put in place, failures logged and offered, and the ways a run ends early:
// a yield that says Stop (the batch is thrown away, no end report), or a signal, the window's
// close, "&Ende" or the user's halt (the batch is put in place, the end report given).
class RewriteRun {
public:
    RewriteRun(const RewriteRun&) = delete;
    RewriteRun& operator=(const RewriteRun&) = delete;

    // Asks a running run to end as a signal would end it: after the file at hand, with the
    // pending files put in place and the end report given (the window's close box, "&Ende").
    void finishSoon() { finishSoon_ = true; }
    // The same, for a user who goes on with the window: the run ends as RunEnd::Halted.
    void halt() { halted_ = true; }
    // Throws away the rewrites not yet in place (the program is ending); the files stay as
    // they were.
    void abandon();

protected:
    RewriteRun(ApplicationLog& log, RewriteObserver& observer, const JournalStore& store);
    virtual ~RewriteRun() = default;

    // A run begins: it takes the runs' lock, waiting for another run as the observer says, and
    // is guarded against the signals that end the program. False when it did not wait: then
    // nothing may be done.
    bool start(const TerminationGuard& termination);
    bool endingEarly() const;
    // The file at `path` is done: it waits in the batch (or needed nothing), or it failed with
    // `error` (logged after the files before it, and offered). A full batch is put in place.
    RunDecision fileDone(const QString& path, const std::optional<FileError>& error);
    // Puts the pending files in place now; Stop when the user stopped after a failure there.
    RunDecision commitPending();
    // How the walk ended, with the batch settled: put in place, or thrown away when a yield
    // said Stop (then the result is RunEnd::Ended and no end report is due). The lock goes.
    RunEnd settle(WalkEnd walked);
    // A file left alone: the files before it are logged first.
    void logInOrder(const QString& line);
    // A file that needs nothing more: it counts, and is logged, as one put in place.
    void countAsDone(const QString& path);
    int done() const { return done_; }
    // Failures so far.
    int failed() const { return failed_; }
    // Told of each pending file that the commit put in place, before it is counted.
    virtual void committed(const FileRewriter::Committed& file) { (void)file; }

    RunLog log_;
    FileRewriter writer_;
    const JournalStore& store_;

private:
    RunDecision reportFailure(const QString& path, const FileError& error);

    RewriteObserver& observer_;
    RunLock lock_;
    int done_ = 0;
    int failed_ = 0;
    // After a stop a failure is still logged, but nobody is asked any more.
    bool stopped_ = false;
    bool finishSoon_ = false;
    bool halted_ = false;
    const TerminationGuard* termination_ = nullptr;
};

} // namespace korvalin
