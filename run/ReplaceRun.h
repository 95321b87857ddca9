#pragma once

#include "ApplicationLog.h"
#include "EntryWalk.h"
#include "EntryWork.h"
#include "JournalStore.h"
#include "RewriteRun.h"
#include "RunRequest.h"

#include <QString>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvalin {

// The window's side of a run: the list, progress and questions. A yield that says Stop ends the
// run at once: nothing more is written, not even the end report, and rewrites not yet in place
// are thrown away.
class RunObserver : public EntrySource, public RewriteObserver {
public:
    // One answer for both: the walk's progress and yield are the run's.
    void progressChanged(int value) override = 0;
    RunDecision yieldToEvents() override = 0;

    // The run has written its header and walks `entryCount` entries.
    virtual void runStarted(int entryCount) = 0;
    // The run is over (all entries, or stopped after a failed file or by a halt), with its
    // result.
    virtual void runFinished(const RunResult& result) = 0;
};

// The replace run: walks the list from the last entry to the first, applies the request's rule to
// every checked file, rewrites the files whose text changed and logs it. A failed file is logged
// and offered to the observer; running out of memory with a file is that file's failure.
// SIGTERM, SIGHUP or SIGINT during a run stop it after the file at hand; the files pending are
// put in place, the end report is given, and then the program ends by that signal. Entries that
// reach the same file are one file: it is read and replaced once, under the first of them, and
// its other names (hard links) get the new file too. The old version of every file replaced is
// kept in a journal of the run first, so that the run can be taken back; one run or undo at a
// time.
class ReplaceRun : public RewriteRun {
public:
    ReplaceRun(ApplicationLog& log, RunObserver& observer, const JournalStore& journals,
               RuleFunction rule = &applyRule);

    RunResult run(const RunRequest& request);
    // The run over the files ticked in a preview, in their order, each with only its ticked
    // occurrences replaced; the observer's list plays no part.
    RunResult run(const RunRequest& request, const std::vector<TickedFile>& ticked);

private:
    class Source;
    RunResult walk(const RunRequest& request, Source& source);
    RunDecision handleEntry(const ListedFile& file);
    const TickedFile* ticksOf(const ListedFile& file) const;
    // An entry whose file an earlier entry changed, under another name of it.
    RunDecision putOtherName(const ListedFile& file, const FileIdentity& identity);
    void committed(const FileRewriter::Committed& file) override;

    RunObserver& observer_;
    EntryWork work_;
    // The ticks of a run over a preview's choice, by the file's path as the file system holds it.
    std::unordered_map<std::string, const TickedFile*> ticked_;
};

// What the window shows of a run.
QString runningStatusText();
QString finishedStatusText(int changedFiles);
// The end report of a run: ended or halted, the files changed and, if any, the files failed.
QString finishedStatusText(const RunResult& result);
QString failurePromptText(const QString& path, const FileError& error);
// The failure prompt's check box: ticked with OK, the rest of the run asks no more.
QString failurePromptCheckText();

} // namespace korvalin
