#include "DropIntake.h"

#include "ExtensionFilter.h"
#include "FileListModel.h"
#include "LongPaths.h"
#include "engine/Utf8.h"
#include "run/RunLog.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace korvalin {

namespace {

const QString kNoFilesText =
    QStringLiteral("Bitte nur Datei- und Verzeichnisnamen in die Liste ziehen.");
const QString kInvalidTextStart = QStringLiteral("Der Verzeichnisname '");
const QString kInvalidTextEnd =
    QStringLiteral("enthält ungültige Zeichen und wird daher nicht berücksichtigt.");
const QString kAddingText = QStringLiteral("Die Liste wird aufgefüllt: ");
const QString kFinishedText = QStringLiteral("Eintragung beendet");

enum class PathKind { Folder, File, Other };

struct DroppedPath {
    PathKind kind = PathKind::Other;
    FileIdentity identity; // of a file
};

// What a dropped path names, following links; Other when it cannot be told (the path
// vanished, no access) or is neither a folder nor a regular file.
DroppedPath lookAt(const QString& path) {
    struct stat st;
    if (!statLongPath(QFile::encodeName(path).toStdString(), st))
        return {};
    if (S_ISDIR(st.st_mode))
        return {PathKind::Folder, {}};
    return {S_ISREG(st.st_mode) ? PathKind::File : PathKind::Other, identityOf(st)};
}

// The URL's path as the file system holds it.
std::string pathBytes(const QUrl& url) {
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

// The file the path leads to now, through links; a run later refuses the entry if its path
// has come to lead to another file.
FileIdentity identityOfPath(const QString& path) {
    struct stat info;
    if (!statLongPath(QFile::encodeName(path).toStdString(), info))
        return {};
    return identityOf(info);
}

} // namespace

DropIntake::DropIntake(FileListModel& list, const ExtensionFilter& filter, DropObserver& observer)
    : list_(list), filter_(filter), observer_(observer),
      scan_([&observer] { return observer.yield(); },
            [&filter](std::string_view name) {
                // A name outside the list may still make a path that ends with an extension
                // holding a separator; such a path's identity is looked up when it is added.
                return filter.MatchesExtensionList(
                    QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
            }) {}

bool DropIntake::takeDrop(const QList<QUrl>& urls) {
    QList<QUrl> files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files << url;
    }
    if (files.isEmpty()) {
        observer_.showMessage(kNoFilesText, DropMessage::NoFiles);
        return true;
    }

    list_.setSorted(false);
    listedSeen_ = false;
    const int count = static_cast<int>(files.size());
    observer_.setProgressRange(0, count);
    observer_.setProgressValue(0);
    observer_.setBusyPointer(true);
    for (int i = 0; i < count; ++i) {
        observer_.setProgressValue(i + 1);
        const QString path = files[i].toLocalFile();
        // It must be UTF-8: any other name would come back from the URL with stand-in characters
        // and name a different file.
        std::string bytes = pathBytes(files[i]);
        const bool representable = isUtf8(bytes);
        list_.addDroppedPath(representable ? QFile::encodeName(path).toStdString()
                                           : std::move(bytes));
        if (!representable) {
            listedSeen_ = true; // its message says why it is left out
            // A lone carriage return breaks the line.
            observer_.showMessage(kInvalidTextStart + shownPath(path) + QStringLiteral("'\r") +
                                      kInvalidTextEnd,
                                  DropMessage::InvalidCharacters);
            continue;
        }
        const DroppedPath dropped = lookAt(path);
        switch (dropped.kind) {
        case PathKind::Folder: {
            if (!scan_.ScanFolder(path, true))
                return false;
            const FoundFiles& found = scan_.foundFiles();
            for (qsizetype k = 0; k < found.count(); ++k) {
                if (!AddFileToList(found.at(k), found.identity(k)))
                    return false;
            }
            break;
        }
        case PathKind::File:
            if (!AddFileToList(path, dropped.identity))
                return false;
            break;
        case PathKind::Other: // vanished since the drag, or a device, FIFO or socket
            listedSeen_ = listedSeen_ || filter_.MatchesExtensionList(path);
            break;
        }
    }
    observer_.setProgressValue(0);
    list_.publishPending();
    list_.setSorted(true);
    observer_.setStatusText(listedSeen_ ? kFinishedText : filter_.noListedFileText());
    observer_.showFileCount(list_.count());
    observer_.setBusyPointer(false);
    return true;
}

// Looks for the separator and underscore first: far faster than a search that folds case.
bool DropIntake::belowVtiFolder(QStringView path) {
    static const QChar separator = QDir::separator();
    const QChar start[] = {separator, u'_'};
    for (qsizetype at = path.indexOf(QStringView(start, 2)); at >= 0;
         at = path.indexOf(QStringView(start, 2), at + 1)) {
        if (path.mid(at + 2, 4).compare(u"vti_", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool DropIntake::AddFileToList(const QString& path, const FileIdentity& identity) {
    if (!belowVtiFolder(path) && filter_.MatchesExtensionList(path)) {
        listedSeen_ = true;
        if (list_.insertUnlessPresent(path, identity.known() ? identity : identityOfPath(path)))
            observer_.setStatusText(kAddingText + shownPath(path));
    }
    addCounter_ = (addCounter_ + 1) % 64;
    if (addCounter_ != 0)
        return true;
    observer_.showFileCount(list_.count());
    return observer_.yield();
}

} // namespace korvalin
