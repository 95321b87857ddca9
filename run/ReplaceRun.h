#pragma once

#include "ApplicationLog.h"
#include "EntryWalk.h"
#include "EntryWork.h"
#include "disk/FileRewriter.h"
#include "RewriteRun.h"
#include "RunJournal.h"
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
    // A changed file is in place, logged under `number`.
    virtual void filePutInPlace(int number, const QString& path) {
        (void)number;
        (void)path;
    }
};

// The replace run: walks the list from the last entry to the first, applies the rule of the
// current mode to every checked file, rewrites the files whose text changed and logs it.
// A failed file is logged and offered to the observer; running out of memory with a file
// is that file's failure. SIGTERM, SIGHUP or SIGINT during a run stop it after the file at
// hand; the files pending are put in place, the end report is given, and then the program
// ends by that signal. With a journal store, the old version of every file replaced is kept
// in a journal of the run, so that the run can be taken back.
class ReplaceRun : public RewriteRun {
public:
    ReplaceRun(ApplicationLog& log, RunObserver& observer, RuleFunction rule = &applyRule);

    // Keeps a journal of each run in `store` (the old journals pruned first).
    void keepJournal(const JournalStore* store) { journals_ = store; }

    RunResult run(const RunRequest& request);

private:
    class Source;
    RunDecision handleEntry(const ListedFile& file);
    RunDecision askAfterFailure(const QString& path, const FileError& error) override;
    void filePutInPlace(int number, const QString& path) override {
        observer_.filePutInPlace(number, path);
    }
    void writeHeader(const RunRequest& request, const QDateTime& started);

    RunObserver& observer_;
    EntryWork work_;
    const JournalStore* journals_ = nullptr;
};

// What the window shows of a run.
QString runningStatusText();
QString finishedStatusText(int changedFiles);
QString failurePromptText(const QString& path, const FileError& error);

} // namespace korvalin
