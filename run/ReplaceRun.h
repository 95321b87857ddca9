#pragma once

#include "ApplicationLog.h"
#include "EntryWalk.h"
#include "EntryWork.h"
#include "FileRewriter.h"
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

// What a run starts with; the checks of checkRunInputs() have passed.
struct RunRequest {
    int entryCount = 0;
    QString search;
    QString replacement;
    CaseRule caseRule = CaseRule::IgnoreCase;
    ReplaceMode mode = ReplaceMode::TextAndHtml; // at the start, for the log header
};

enum class RunEnd {
    Completed, // every entry was handled
    Stopped,   // the user stopped it after a failed file; the end report was given
    Ended,     // told to end at a yield; no end report
};

struct RunResult {
    int changedFiles = 0;
    RunEnd end = RunEnd::Completed;
};

// The replace run: walks the list from the last entry to the first, applies the rule of the
// current mode to every checked file, rewrites the files whose text changed and logs it.
// A failed file is logged and offered to the observer; running out of memory with a file
// is that file's failure.
class ReplaceRun {
public:
    ReplaceRun(ApplicationLog& log, RunObserver& observer, RuleFunction rule = &applyRule);

    RunResult run(const RunRequest& request);
    // Throws away the rewrites not yet in place (the program is ending); the files stay as
    // they were.
    void abandon();

private:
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
};

// What the window shows of a run.
QString runningStatusText();
QString finishedStatusText(int changedFiles);
QString failurePromptText(const QString& path, const FileError& error);

} // namespace korvalin
