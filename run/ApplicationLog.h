#pragma once

#include "disk/UniqueFd.h"

#include <QString>

namespace korvalin {

// The program's log of its replace runs: one plain-text file, appended a line at a time.
// The file is opened and closed for every line, or once for the lines of a run (KeptOpen); a
// line that cannot be written is lost without a word (the window says nothing of it), but the
// log remembers that one was.
class ApplicationLog {
public:
    // `programFolder` ends in the native separator; bare log names are taken relative to it.
    explicit ApplicationLog(QString programFolder);

    // Appends `text` and CR LF to the log. A non-empty `logFile` first names the log: used
    // unchanged when it holds a separator anywhere, else taken in the program folder, or in
    // the user's data folder (created with the first line) when the program runs installed
    // (RunsInstalled: installed, below /usr, or a folder the user cannot write). With
    // `pathOnly`, only names it. Every failure is swallowed.
    void WriteLog(const QString& text, const QString& logFile = QString(), bool pathOnly = false);

    // From now on every line goes nowhere, and none counts as lost: a run that is logged only
    // where asked to (the command line without --log).
    void discardLines() { discard_ = true; }

    // The current log file; empty until the first WriteLog.
    const QString& LogFilePath() const { return logFilePath_; }

    // Deletes the log file; false when it cannot (missing, a folder, no access). The name
    // stays, so the next line creates the file again.
    bool deleteFile();

    // While one lives, the log's file stays open from one line to the next, as long as the lines
    // go to the same path: a run of many files opens it once, not once a line.
    class KeptOpen {
    public:
        explicit KeptOpen(ApplicationLog& log) : log_(log) { log_.keepOpen_ = true; }
        ~KeptOpen() {
            log_.keepOpen_ = false;
            log_.open_.reset();
        }
        KeptOpen(const KeptOpen&) = delete;
        KeptOpen& operator=(const KeptOpen&) = delete;

    private:
        ApplicationLog& log_;
    };

    // The error number of the first line that was lost since the log was made, or 0: for the
    // command line, where a log asked for and not written is a failure.
    int lostLine() const { return lost_; }

private:
    QString bareNamePath(const QString& name);

    QString programFolder_;
    QString logFilePath_;
    QString userFolder_; // set while the log lives in the user's data folder
    int lost_ = 0;
    bool keepOpen_ = false;
    bool discard_ = false;
    UniqueFd open_;    // while kept open: the file the last line went to
    QString openPath_; // and the path it was opened by
};

} // namespace korvalin
