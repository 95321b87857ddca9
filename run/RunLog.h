#pragma once

#include "ApplicationLog.h"
#include "JournalStore.h"
#include "RunRequest.h"
#include "engine/FileError.h"

#include <QDateTime>
#include <QString>

#include <string_view>

namespace korvalin {

// A path as the log, the command line's output and the window's messages show it: control
// characters (line breaks, tabs, escape) are written as \n, \r, \t, \e or \xHH, so that one file
// always gives one line and a name cannot pass for lines of its own.
QString shownPath(const QString& path);
// The same for a path as the file system's bytes: a byte that is no part of valid UTF-8 is shown
// as \xHH.
QString shownPath(std::string_view bytes);

// The lines of a run's and an undo's log, in one place: the log takes them, and the command line
// prints the same lines.
class RunLog {
public:
    explicit RunLog(ApplicationLog& log) : log_(log) {}

    void runHeader(const QDateTime& started, const RunRequest& request);
    void undoHeader(const QDateTime& now, const JournalHeader& run);
    void filePlaced(int number, const QString& path) { log_.WriteLog(placedLine(number, path)); }
    void fileFailed(const QString& path, const FileError& error) {
        log_.WriteLog(failedLine(path, error));
    }
    void leftAlone(const QString& path, const QString& reason) {
        log_.WriteLog(leftAloneLine(path, reason));
    }
    // The count at the end, and the number of failed files when there were any.
    void runEnd(int changedFiles, int failedFiles);
    void undoEnd(int restoredFiles, int failedFiles);

    // "3: /pfad/seite.htm"
    static QString placedLine(int number, const QString& path);
    // "Fehler bei Datei /pfad/seite.htm: Beschreibung [Nummer]"
    static QString failedLine(const QString& path, const FileError& error);
    // "Nicht zurückgesetzt: /pfad/seite.htm: Grund"
    static QString leftAloneLine(const QString& path, const QString& reason);

    ApplicationLog& file() { return log_; }

private:
    void failedCount(int failedFiles);

    ApplicationLog& log_;
};

// Texts are typed with LF line breaks; in the log, as on the original platform, they are
// CR LF like the log's own lines.
QString withCrLf(const QString& typed);

} // namespace korvalin
