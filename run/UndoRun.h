#pragma once

#include "RewriteRun.h"
#include "RunJournal.h"

#include <QString>

#include <vector>

namespace korvalin {

// The window's side of an undo: progress and questions, as in a run.
class UndoObserver {
public:
    virtual ~UndoObserver() = default;
    // The undo has written its header and goes through `files` files.
    virtual void undoStarted(int files) = 0;
    // The number of files handled so far.
    virtual void progressChanged(int value) = 0;
    // A file failed and its log line is written: go on with the next file, or stop.
    virtual RunDecision fileFailed(const QString& path, const FileError& error) = 0;
    // Once per file. Stop ends the undo at once: nothing more is written, not even the end
    // report.
    virtual RunDecision yieldToEvents() = 0;
    virtual void undoFinished(int restoredFiles) = 0;
    // A file has its old version back, logged under `number`.
    virtual void filePutInPlace(int number, const QString& path) {
        (void)number;
        (void)path;
    }
};

// A file the undo leaves as it is, and why.
struct LeftAlone {
    QString path;
    QString reason;
};

struct UndoResult {
    int restoredFiles = 0;
    std::vector<LeftAlone> leftAlone;
    RunEnd end = RunEnd::Completed;
};

// Takes a run back: every file the run replaced gets its old version again, through the same
// commit protocol as a run, as long as it still holds exactly what the run wrote. A file
// changed, replaced or deleted since is left alone and reported with the reason. A completed
// undo removes the run's journal, so that the next undo takes the run before it; an undo that
// was stopped or killed leaves it, and the next undo finishes the job.
class UndoRun : public RewriteRun {
public:
    UndoRun(ApplicationLog& log, UndoObserver& observer, const JournalStore& store);

    UndoResult run(const Journal& journal);

private:
    RunDecision undoFile(const Journal& journal, int folder, const JournalFile& file);
    RunDecision askAfterFailure(const QString& path, const FileError& error) override;
    void filePutInPlace(int number, const QString& path) override {
        observer_.filePutInPlace(number, path);
    }
    void leaveAlone(const QString& path, const QString& reason);
    void writeHeader(const Journal& journal);

    UndoObserver& observer_;
    const JournalStore& store_;
    std::vector<LeftAlone> leftAlone_;
};

// What the window shows of an undo.
QString undoingStatusText();
QString undoneStatusText(int restoredFiles);
// The question before an undo: the run's start, its texts and its number of files.
QString undoQuestionText(const Journal& journal);
// The files an undo left alone, for the message at its end.
QString leftAloneText(const std::vector<LeftAlone>& files);

} // namespace korvalin
