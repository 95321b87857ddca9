#pragma once

#include "ApplicationLog.h"
#include "EntryWalk.h"
#include "EntryWork.h"
#include "FileRewriter.h"
#include "RunRequest.h"
#include "engine/ApplyRule.h"
#include "engine/RuleTypes.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvalin {

// The window's side of a run: the list, the current settings, progress and questions. A
// yield that says Stop ends the run at once: nothing more is written, not even the end
// report, and rewrites not yet in place are thrown away.
class RunObserver : public EntrySource {
public:
    // The run has written its header and walks `entryCount` entries.
    virtual void runStarted(int entryCount) = 0;
    // A file failed and its log line is written: go on with the next entry, or stop.
    virtual RunDecision fileFailed(const QString& path, const FileError& error) = 0;
    // The run is over (all entries, or stopped after a failed file).
    virtual void runFinished(int changedFiles) = 0;
};

// The replace run: walks the list from the last entry to the first, applies the rule of the
// current mode to every checked file, rewrites the files whose text changed and logs it.
// A failed file is logged and offered to the observer; running out of memory with a file
// is that file's failure. SIGTERM, SIGHUP or SIGINT during a run stop it after the file at
// hand; the files pending are put in place, the end report is given, and then the program
// ends by that signal.
class ReplaceRun {
public:
    ReplaceRun(ApplicationLog& log, RunObserver& observer, RuleFunction rule = &applyRule);

    RunResult run(const RunRequest& request);
    // Asks a running run to end as a signal would end it: after the file at hand, with the
    // pending files put in place and the end report given (the window's close box).
    void finishSoon();
    // Throws away the rewrites not yet in place (the program is ending); the files stay as
    // they were.
    void abandon();

private:
    class Source;
    bool endingEarly() const;
    RunDecision handleEntry(const ListedFile& file);
    RunDecision reportFailure(const QString& path, const FileError& error);
    RunDecision commitPending();
    void writeHeader(const RunRequest& request);

    ApplicationLog& log_;
    RunObserver& observer_;
    EntryWork work_;
    FileRewriter writer_;
    std::vector<QString> pendingPaths_; // of the writer's batch, in the same order
    int changed_ = 0;
    // After a stop a failure is still logged, but nobody is asked any more.
    bool stopped_ = false;
    const class TerminationGuard* termination_ = nullptr;
    bool finishSoon_ = false;
};

// What the window shows of a run.
QString runningStatusText();
QString finishedStatusText(int changedFiles);
QString failurePromptText(const QString& path, const FileError& error);

} // namespace korvalin
