#pragma once

#include "ApplicationLog.h"
#include "FileReader.h"
#include "FileRewriter.h"
#include "engine/RuleRequest.h"
#include "engine/RuleTypes.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvalin {

// How the run goes on after a failed file or a yield.
enum class RunDecision { GoOn, Stop };

// The settings that may change while the run yields; read anew for every checked entry.
struct EntryRule {
    ReplaceMode mode = ReplaceMode::TextAndHtml;
    int radius = 0; // Text+HTML only; 0 when the proximity condition is off
    QString nearText;
};

// The window's side of a run: the list, the current settings, progress and questions.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // The path of the entry at `row` (0 = the first) when it is checked; nothing otherwise.
    virtual std::optional<QString> checkedEntry(int row) = 0;
    virtual EntryRule currentRule() = 0;
    // The run has written its header and walks `entryCount` entries.
    virtual void runStarted(int entryCount) = 0;
    // The number of entries below the one being handled.
    virtual void progressChanged(int value) = 0;
    // A file failed and its log line is written: go on with the next entry, or stop.
    virtual RunDecision fileFailed(const QString& path, const FileError& error) = 0;
    // Once per entry. Stop ends the run at once: nothing more is written, not even the end
    // report, and rewrites not yet in place are thrown away.
    virtual RunDecision yieldToEvents() = 0;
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

// The rule a run applies to each file; a seam for tests.
using RuleFunction = RuleOutcome (*)(PageSource&, const RuleSettings&, OutputSink*,
                                     ReplacementListener*);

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
    RunDecision handleEntry(const QString& path);
    RunDecision reportFailure(const QString& path, const FileError& error);
    RunDecision commitPending();
    void writeHeader(const RunRequest& request);

    ApplicationLog& log_;
    RunObserver& observer_;
    RuleFunction rule_;
    FileReader reader_;
    FileRewriter writer_;
    RuleSettings settings_;
    QString nearTextSeen_;
    std::vector<QString> pendingPaths_; // of the writer's batch, in the same order
    int changed_ = 0;
};

// What the window shows of a run.
QString runningStatusText();
QString finishedStatusText(int changedFiles);
QString failurePromptText(const QString& path, const FileError& error);

} // namespace korvalin
