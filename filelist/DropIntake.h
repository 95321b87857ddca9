#pragma once

#include "FolderScan.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace korvalin {

class ExtensionFilter;
class FileListModel;

// The two messages a drop can show: data without files (information icon) and a path that
// is not valid UTF-8, which the list cannot show (no icon).
enum class DropMessage { NoFiles, InvalidCharacters };

// What a fill shows and asks of the window.
class DropObserver {
public:
    virtual ~DropObserver() = default;
    virtual void setProgressRange(int minimum, int maximum) = 0;
    virtual void setProgressValue(int value) = 0;
    virtual void setStatusText(const QString& text) = 0;
    virtual void showFileCount(int count) = 0;
    // A modal message with an OK button, captioned with the program's title.
    virtual void showMessage(const QString& text, DropMessage kind) = 0;
    // The hourglass pointer while busy, the default pointer after.
    virtual void setBusyPointer(bool busy) = 0;
    // Serves the event loop once; false when the program is ending and the fill must stop.
    virtual bool yield() = 0;
};

// Fills the list from dropped files and folders: walks dropped folders, keeps files below
// "_vti_" folders, outside the extension list and already listed out, and inserts the rest
// checked at the top, then sorts the list once. Each entry keeps the file its path led to, so
// that a run refuses an entry whose path has come to lead to another file meanwhile (a file or a
// folder on its way swapped for a link). The list keeps the dropped paths, so that a preview can
// look for what it does not hold.
class DropIntake {
public:
    DropIntake(FileListModel& list, const ExtensionFilter& filter, DropObserver& observer);

    // The drop of these URLs; only local files count. False when a yield stopped it (the
    // closing steps are then left out). A drop in which no path has a listed extension (neither a
    // dropped path nor a file in a dropped folder outside "_vti_") ends with the filter's reason
    // instead of "Eintragung beendet", so that an unchanged list does not go unexplained.
    bool takeDrop(const QList<QUrl>& urls);

    // Adds the path as a checked entry at the top unless it lies below a "_vti_" folder, is
    // outside the extension list or is already listed (exactly: paths that differ in letter
    // case name different files). The entry keeps the identity of the file the path leads to.
    // Every 64th call since the program started refreshes the file count and yields; false
    // when that yield stopped the fill.
    bool AddFileToList(const QString& path) { return AddFileToList(path, FileIdentity{}); }
    // The same with the identity the walk found; an unknown one is looked up.
    bool AddFileToList(const QString& path, const FileIdentity& identity);

    // Whether a folder or file name in the path begins with "_vti_", without regard to case.
    static bool belowVtiFolder(QStringView path);

private:
    FileListModel& list_;
    const ExtensionFilter& filter_;
    DropObserver& observer_;
    FolderScan scan_;
    int addCounter_ = 0; // calls of AddFileToList modulo 64, across drops
    bool listedSeen_ = false; // in this drop, a path with a listed extension
};

} // namespace korvalin
