#pragma once

#include "ApplicationLog.h"
#include "EntryWalk.h"
#include "disk/FileRewriter.h"
#include "RunRequest.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvalin {

class TerminationGuard;

// What a replace run and an undo share: the rewriter and its batch, the numbered log line of
// each file put in place, failures logged and offered, and the ways a run ends early: a yield
// that says Stop ("&Ende": the batch is thrown away, no end report), or a signal or the
// window's close (the batch is put in place, the end report given).
class RewriteRun {
public:
    RewriteRun(const RewriteRun&) = delete;
    RewriteRun& operator=(const RewriteRun&) = delete;

    // Asks a running run to end as a signal would end it: after the file at hand, with the
    // pending files put in place and the end report given (the window's close box).
    void finishSoon() { finishSoon_ = true; }
    // Throws away the rewrites not yet in place (the program is ending); the files stay as
    // they were.
    void abandon();

protected:
    explicit RewriteRun(ApplicationLog& log) : log_(log) {}
    virtual ~RewriteRun() = default;

    // A failed file, logged already: go on, or stop.
    virtual RunDecision askAfterFailure(const QString& path, const FileError& error) = 0;
    // A file is in place, logged under `number`.
    virtual void filePutInPlace(int number, const QString& path) {
        (void)number;
        (void)path;
    }

    // A run begins, guarded against the signals that end the program.
    void start(const TerminationGuard& termination);
    bool endingEarly() const;
    // The file at `path` is done: waits in the batch, or failed with `error` (logged after the
    // files before it, and offered). A full batch is put in place.
    RunDecision fileDone(const QString& path, bool pending, const std::optional<FileError>& error);
    // How the walk ended, with the batch settled: put in place, or thrown away when a yield
    // said Stop (then the result is RunEnd::Ended and no end report is due).
    RunEnd settle(WalkEnd walked);
    // A file left alone: the files before it are logged first.
    void logInOrder(const QString& line);
    // A file that needs nothing more: it counts, and is logged, as one put in place.
    void countAsDone(const QString& path);
    int done() const { return done_; }
    // Failures so far.
    int failed() const { return failed_; }

    ApplicationLog& log_;
    FileRewriter writer_;

private:
    RunDecision reportFailure(const QString& path, const FileError& error);
    RunDecision commitPending();

    std::vector<QString> pendingPaths_; // of the writer's batch, in the same order
    int done_ = 0;
    int failed_ = 0;
    // After a stop a failure is still logged, but nobody is asked any more.
    bool stopped_ = false;
    bool finishSoon_ = false;
    const TerminationGuard* termination_ = nullptr;
};

// Texts are typed with LF line breaks; in the log, as on the original platform, they are
// CR LF like the log's own lines.
QString withCrLf(const QString& typed);

} // namespace korvalin
