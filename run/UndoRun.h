#pragma once

#include "JournalStore.h"
#include "RewriteRun.h"

#include <QString>

#include <vector>

namespace korvalin {

struct UndoResult;

// The window's side of an undo: the question before it, progress and questions, as in a run.
class UndoObserver : public RewriteObserver {
public:
    // The newest run with files left to take back is `journal`: true goes on (takes it back, or
    // discards it). Asked once the runs' lock is held, so that no other run comes in between.
    virtual bool confirm(const Journal& journal) = 0;
    // The undo has written its header and goes through `files` files.
    virtual void undoStarted(int files) = 0;
    // The undo is over, with its result.
    virtual void undoFinished(const UndoResult& result) = 0;
};

// A file the undo leaves as it is, and why.
struct LeftAlone {
    QString path;
    QString reason;
};

struct UndoResult {
    // What became of the newest run.
    enum class Run {
        TakenBack, // every file given back (or never replaced): its journal is gone
        Kept,      // files were left alone or failed: the run stays, with the files left
        None,      // there is no run to take back
        Damaged,   // its journal cannot be trusted: nothing was done (see `damage`)
        Declined,  // the user said no
        Discarded, // its journal was discarded, as asked
    } run = Run::None;
    int restoredFiles = 0;
    int failedFiles = 0;
    std::vector<LeftAlone> leftAlone;
    RunEnd end = RunEnd::Completed;
    QString damage; // the message for a damaged journal
};

// Takes a run back: every file the run replaced gets its old version again, through the same
// commit protocol as a run, as long as it still holds exactly what the run wrote, whatever its
// inode (an undo of a later run may have put it back as a copy). A file changed, replaced or
// deleted since, or whose folder is no longer the one the run wrote in, is left alone and
// reported with the reason. The journal goes only when every file in it is given back (or never
// was replaced); otherwise the run stays, and the next undo takes the files left. An undo that
// was stopped or killed leaves the journal too, and the next undo finishes the job. A journal
// that is cut short or does not match its seal is refused whole: nothing restored, nothing
// deleted.
class UndoRun : public RewriteRun {
public:
    UndoRun(ApplicationLog& log, UndoObserver& observer, const JournalStore& store);

    // Takes back the newest run with files left, after the observer's confirmation.
    UndoResult run();
    // Discards the newest run's journal, after the observer's confirmation: its old versions go,
    // and the run before it becomes the newest.
    UndoResult discard();

private:
    // Takes the lock and finds the newest run; the result says why not when there is none.
    std::optional<Journal> newestRun(const TerminationGuard& termination, UndoResult& result);
    RunDecision undoFile(const Journal& journal, int folder, const JournalFile& file);
    void committed(const FileRewriter::Committed& file) override;
    // Left alone for a reason that may pass (the run then stays), or for good.
    void leaveAlone(const QString& path, const QString& reason, bool forGood = false);

    UndoObserver& observer_;
    std::vector<LeftAlone> leftAlone_;
    bool leftForNow_ = false;
    std::vector<int> restored_; // journal numbers given back, or found back already
};

// What the window shows of an undo.
QString undoingStatusText();
QString undoneStatusText(int restoredFiles);
// The end report of an undo: ended or halted, the files given back and, if any, the files failed.
QString undoneStatusText(const UndoResult& result);
// The question before an undo: the run's start, its texts and its number of files.
QString undoQuestionText(const Journal& journal);
// The question before a run's journal is discarded.
QString discardQuestionText(const Journal& journal);
// The files an undo left alone, for the message at its end; with `kept`, that the run stays.
QString leftAloneText(const std::vector<LeftAlone>& files, bool kept);
// Why a damaged journal is refused.
QString damagedJournalText(const Journal& journal);
// The status text and the question while another run holds the runs' lock.
QString waitingStatusText();
QString waitQuestionText();

} // namespace korvalin
