/*
 * Takes back the newest journaled run, or discards it, under the runs' lock, and builds the texts
 * the window shows for both. run() gets the journal through newestRun: the lock, then the newest
 * journal, then the observer's confirmation. It refuses a damaged journal and walks the files
 * still left. For each, undoFile restores it through the writer, finds it back already, or leaves
 * it alone with a reason. Restored journal numbers collect in restored_, both from undoFile and
 * from the writer's committed() callbacks. At the end the journal is removed when the undo is
 * complete; otherwise the restored numbers are recorded in it. discard() takes the same way in and
 * only removes the journal.
 */
#include "UndoRun.h"

#include "RunLog.h"
#include "Termination.h"
#include "disk/ContentHash.h"
#include "disk/PinnedFile.h"
#include "disk/UniqueFd.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>

namespace korvalin {

namespace {

// These are the reasons for a file left alone. Only kNotKept is passed with forGood, so each of
// the others keeps the run for a later undo.
const QString kDeleted = QStringLiteral("Die Datei wurde seit dem Lauf gelöscht");
const QString kReplaced = QStringLiteral("Die Datei wurde seit dem Lauf durch eine andere ersetzt");
const QString kChanged = QStringLiteral("Die Datei wurde seit dem Lauf verändert");
const QString kFolderReplaced =
    QStringLiteral("Der Ordner der Datei ist nicht mehr der, in den der Lauf geschrieben hat");
const QString kNotKept = QStringLiteral("Die alte Fassung wurde beim Lauf nicht gesichert");

QString shortTime(const QDateTime& when) {
    return QLocale::system().toString(when, QLocale::ShortFormat);
}

// Message texts here break lines with "\r". The run's texts are put in as they are, with no CR LF
// conversion.
QString runTexts(const Journal& journal) {
    return QStringLiteral("Suche nach: ''") + journal.header.search +
           QStringLiteral("''\rErsetze durch: ''") + journal.header.replacement +
           QStringLiteral("''");
}

// O_NOFOLLOW makes a symbolic link at the name fail instead of being followed. O_NONBLOCK keeps an
// open of a FIFO from waiting.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

} // namespace

QString undoingStatusText() {
    return QStringLiteral("Rückgängig machen läuft ...");
}

// Only the count is set, so the end stays Completed and no failures are reported. This gives the
// "beendet" text without a failure part.
QString undoneStatusText(int restoredFiles) {
    UndoResult result;
    result.restoredFiles = restoredFiles;
    return undoneStatusText(result);
}

// Halted with 3 files restored and 1 failed gives "Rückgängig machen angehalten: 3 Dateien
// zurückgesetzt, 1 Dateien fehlgeschlagen."
QString undoneStatusText(const UndoResult& result) {
    QString text = (result.end == RunEnd::Halted ? QStringLiteral("Rückgängig machen angehalten: ")
                                                 : QStringLiteral("Rückgängig machen beendet: ")) +
                   QString::number(result.restoredFiles);
    if (result.failedFiles == 0)
        return text + QStringLiteral(" Dateien zurückgesetzt.");
    return text + QStringLiteral(" Dateien zurückgesetzt, ") + QString::number(result.failedFiles) +
           QStringLiteral(" Dateien fehlgeschlagen.");
}

// Exactly one file takes the singular sentence; every other count, zero included, takes the
// plural.
QString undoQuestionText(const Journal& journal) {
    const int files = filesToTakeBack(journal);
    return QStringLiteral("Soll der Lauf vom ") + shortTime(journal.header.started) +
           QStringLiteral(" rückgängig gemacht werden?\r\r") + runTexts(journal) +
           QStringLiteral("\r\r") +
           (files == 1 ? QStringLiteral("1 Datei bekommt ihren alten Inhalt zurück, soweit sie "
                                        "seitdem nicht verändert wurde.")
                       : QString::number(files) +
                             QStringLiteral(" Dateien bekommen ihren alten Inhalt zurück, soweit "
                                            "sie seitdem nicht verändert wurden."));
}

QString discardQuestionText(const Journal& journal) {
    return QStringLiteral("Soll der Lauf vom ") + shortTime(journal.header.started) +
           QStringLiteral(" verworfen werden?\r\r") + runTexts(journal) +
           QStringLiteral("\r\rSeine alten Fassungen werden gelöscht; er lässt sich danach nicht "
                          "mehr rückgängig machen.");
}

// Lists at most 20 files: with 23, it shows 20 lines and then "... und 3 weitere". Each path goes
// through shownPath, so one file stays one line.
QString leftAloneText(const std::vector<LeftAlone>& files, bool kept) {
    constexpr std::size_t kShown = 20;
    QString text = files.size() == 1
                       ? QStringLiteral("Diese Datei wurde nicht zurückgesetzt:\r")
                       : QStringLiteral("Diese Dateien wurden nicht zurückgesetzt:\r");
    for (std::size_t i = 0; i < files.size() && i < kShown; ++i)
        text += QStringLiteral("\r»") + shownPath(files[i].path) + QStringLiteral("«: ") +
                files[i].reason;
    if (files.size() > kShown)
        text +=
            QStringLiteral("\r\r... und %1 weitere (siehe Protokoll)").arg(files.size() - kShown);
    if (kept)
        text += QStringLiteral("\r\rDer Lauf bleibt gespeichert: Enthält eine dieser Dateien "
                               "wieder, was der Lauf geschrieben hat, bekommt sie beim nächsten "
                               "»Letzten Lauf rückgängig machen ...« ihre alte Fassung zurück. "
                               "»Letzten Lauf verwerfen ...« entfernt den Lauf.");
    return text;
}

QString damagedJournalText(const Journal& journal) {
    return QStringLiteral("Der Lauf vom ") + shortTime(journal.header.started) +
           QStringLiteral(" lässt sich nicht rückgängig machen: Sein Journal ist beschädigt (") +
           journal.damage +
           QStringLiteral("). Es wird nichts zurückgesetzt und nichts davon gelöscht; "
                          "»Letzten Lauf verwerfen ...« entfernt den Lauf.");
}

QString waitingStatusText() {
    return QStringLiteral("Wartet, bis ein anderer Lauf von Korvalin beendet ist ...");
}

QString waitQuestionText() {
    return QStringLiteral("Ein anderer Lauf von Korvalin (Ersetzen oder Rückgängig machen, etwa "
                          "in einem anderen Fenster oder von der Befehlszeile) ist noch nicht "
                          "beendet.\r\rSoll dieser Lauf warten, bis er endet?");
}

UndoRun::UndoRun(ApplicationLog& log, UndoObserver& observer, const JournalStore& store)
    : RewriteRun(log, observer, store), observer_(observer) {}

// When start() fails, only `end` is set, and `run` keeps its default of None. With no journal the
// result says None. A declined journal is dropped, so the caller gets nothing in both cases.
std::optional<Journal> UndoRun::newestRun(const TerminationGuard& termination, UndoResult& result) {
    if (!start(termination)) {
        result.end = RunEnd::NotStarted;
        return std::nullopt;
    }
    std::optional<Journal> journal = store_.newest();
    if (!journal) {
        result.run = UndoResult::Run::None;
    } else if (!observer_.confirm(*journal)) {
        result.run = UndoResult::Run::Declined;
        journal.reset();
    }
    return journal;
}

UndoResult UndoRun::discard() {
    // The guard lasts for the whole call, question included; a signal caught here is raised again
    // when the function returns.
    const TerminationGuard termination;
    UndoResult result;
    if (const std::optional<Journal> journal = newestRun(termination, result)) {
        store_.remove(*journal);
        result.run = UndoResult::Run::Discarded;
    }
    // settle runs on every way out, also when nothing was found or the user declined.
    settle(WalkEnd::Completed);
    return result;
}

UndoResult UndoRun::run() {
    const TerminationGuard termination;
    UndoResult result;
    // These are reset so that a second run() on the same object does not carry over the last
    // undo's files.
    leftAlone_.clear();
    leftForNow_ = false;
    restored_.clear();
    std::optional<Journal> journal = newestRun(termination, result);
    // A damaged journal is dropped after its message is taken, so the path below treats it like no
    // journal: nothing restored, nothing removed.
    if (journal && !journal->damage.isEmpty()) {
        result.run = UndoResult::Run::Damaged;
        result.damage = damagedJournalText(*journal);
        journal.reset();
    }
    if (!journal) {
        settle(WalkEnd::Completed);
        return result;
    }
    const ApplicationLog::KeptOpen logOpen(log_.file());
    log_.undoHeader(QDateTime::currentDateTime(), journal->header);
    observer_.undoStarted(filesToTakeBack(*journal));
    // The journal's folder is opened by name below the store's root without following links.
    // Without a root the fd is -1, so each openat on it below fails, and each file goes through
    // the branch for a missing old version.
    const UniqueFd root = store_.openRoot(false);
    const UniqueFd folder(root.valid() ? ::openat(root.get(), journal->name.c_str(),
                                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)
                                       : -1);

    WalkEnd walked = WalkEnd::Completed;
    int handled = 0;
    // Only files that isLeft accepts are walked. Progress counts just those and reports the number
    // handled before the current file.
    for (const JournalFile& file : journal->files) {
        if (!isLeft(*journal, file))
            continue;
        observer_.progressChanged(handled++);
        RunDecision decision = RunDecision::GoOn;
        // Running out of memory fails only this file. writer_.discard() runs first; the decision
        // fileDone returns then governs the loop like any other.
        try {
            decision = undoFile(*journal, folder.get(), file);
        } catch (const std::bad_alloc&) {
            writer_.discard();
            decision =
                fileDone(QFile::decodeName(QByteArray::fromStdString(file.path)), outOfMemory());
        }
        if (decision == RunDecision::Stop) {
            walked = WalkEnd::Stopped;
            break;
        }
        // A signal or the window's close seen at the yield ends the undo before the next file.
        if (observer_.yieldToEvents() == RunDecision::Stop || endingEarly()) {
            walked = WalkEnd::Ended;
            break;
        }
    }
    // settle turns the walk's end into the RunEnd of the result. A single file left as kChanged
    // sets leftForNow_, so the run is kept, and recordUndone notes the numbers already given back.
    result.end = settle(walked);
    result.restoredFiles = done();
    result.failedFiles = failed();
    result.leftAlone = std::move(leftAlone_);
    const bool complete = result.end == RunEnd::Completed && failed() == 0 && !leftForNow_;
    // Taken back as far as it ever can be: the next undo takes the run before it. Otherwise the
    // files given back are noted, and the next undo takes the rest.
    if (complete) {
        store_.remove(*journal);
        result.run = UndoResult::Run::TakenBack;
    } else {
        store_.recordUndone(*journal, restored_);
        result.run = UndoResult::Run::Kept;
    }
    // An undo ended at a yield skips undoFinished and the log's end lines. Its journal has already
    // been removed or updated above.
    if (result.end == RunEnd::Ended)
        return result;
    observer_.undoFinished(result);
    log_.undoEnd(done(), failed());
    return result;
}

RunDecision UndoRun::undoFile(const Journal& journal, int folder, const JournalFile& file) {
    (void)journal;
    const QString path = QFile::decodeName(QByteArray::fromStdString(file.path));
    // The label carries the journal number, so committed() can note the file once the writer has
    // put it in place.
    const PendingLabel label{path.toStdString(), file.number, file.otherName};
    // With no old version kept, the file is left alone for good. The journal's reason is appended
    // in parentheses when there is one.
    if (file.kept == KeptAs::Nothing) {
        leaveAlone(path,
                   kNotKept + (file.notKept.empty()
                                   ? QString()
                                   : QStringLiteral(" (") + QString::fromStdString(file.notKept) +
                                         QLatin1Char(')')),
                   true);
        return RunDecision::GoOn;
    }
    PinnedFile pinned;
    auto pin = [&] { return pinFile(file.path, {}, pinned); };
    std::optional<FileError> error = pin();
    // Another name of a file in this batch: its swap would upset this one's check.
    if (!error && writer_.replacing(identityOf(pinned.info))) {
        if (commitPending() == RunDecision::Stop)
            return RunDecision::Stop;
        // The file is pinned again after the pending batch commits, so the checks below see the
        // file as it is now.
        error = pin();
    }
    if (error) {
        // A file gone since the run is left alone, which keeps the run; any other pin error fails
        // the file.
        if (error->number == ENOENT) {
            leaveAlone(path, kDeleted);
            return RunDecision::GoOn;
        }
        return fileDone(path, error);
    }
    // Given back only through the folder the run wrote in: a folder swapped for another (or for
    // a link) meanwhile is not written.
    if (file.folder.known() && pinned.folder->identity() != file.folder) {
        leaveAlone(path, kFolderReplaced);
        return RunDecision::GoOn;
    }
    const UniqueFd current(::openat(pinned.folder->fd(), pinned.name.c_str(), kOpenFlags));
    struct stat asNow {};
    if (!current.valid() || ::fstat(current.get(), &asNow) != 0)
        return fileDone(path, systemError("Die Datei lässt sich nicht öffnen", errno));
    const FileIdentity now = identityOf(asNow);
    // The old version lies in the journal's folder under the file's number as its name, so file 7
    // is "7". It must be a regular file.
    const UniqueFd kept(::openat(folder, std::to_string(file.number).c_str(), kOpenFlags));
    struct stat keptInfo {};
    if (!kept.valid() || ::fstat(kept.get(), &keptInfo) != 0 || !S_ISREG(keptInfo.st_mode)) {
        // A run whose swap failed lets go of the old version; the page is still the old file.
        if (file.outcome != JournalFile::Outcome::Replaced && now == file.old) {
            restored_.push_back(file.number);
            return RunDecision::GoOn;
        }
        // An entry that opened but failed fstat or is not a regular file is reported as EINVAL; a
        // failed open reports its own errno.
        return fileDone(path, systemError("Die alte Fassung der Datei fehlt im Journal",
                                          kept.valid() ? EINVAL : errno));
    }
    // The old version is back already: an earlier undo was stopped or killed after it, or a run
    // killed before its swap never changed the file.
    const bool back = file.kept == KeptAs::Link
                          ? now == identityOf(keptInfo)
                          : asNow.st_size == keptInfo.st_size &&
                                checksumOf(current.get()) == checksumOf(kept.get());
    if (back) {
        restored_.push_back(file.number);
        // A file counts as done only if the run replaced it and its otherName is not set.
        if (file.outcome == JournalFile::Outcome::Replaced && !file.otherName)
            countAsDone(path);
        return RunDecision::GoOn;
    }
    // Exactly what the run wrote, under whatever inode, gets its old version back.
    const std::optional<std::uint64_t> checksum =
        static_cast<std::uint64_t>(asNow.st_size) == file.writtenSize ? checksumOf(current.get())
                                                                      : std::nullopt;
    if (checksum == file.checksum)
        return fileDone(path, writer_.beginRestore(pinned, asNow, *checksum, kept.get(),
                                                   file.kept == KeptAs::Link, label));
    // A run killed before its swap never replaced the file.
    if (file.outcome != JournalFile::Outcome::Replaced && now == file.old) {
        restored_.push_back(file.number);
        return RunDecision::GoOn;
    }
    // The same inode the run wrote, now with other content, counts as changed; any other inode
    // counts as replaced.
    leaveAlone(path, now == file.written ? kChanged : kReplaced);
    return RunDecision::GoOn;
}

// Called by the rewrite machinery for each restore the writer commits, with the journal number the
// label carried.
void UndoRun::committed(const FileRewriter::Committed& file) {
    restored_.push_back(file.label.number);
}

// The line goes through logInOrder rather than straight to the log. leftForNow_ stays true once
// any file is left alone for a reason that may pass.
void UndoRun::leaveAlone(const QString& path, const QString& reason, bool forGood) {
    logInOrder(RunLog::leftAloneLine(path, reason));
    leftAlone_.push_back({path, reason});
    leftForNow_ = leftForNow_ || !forGood;
}

} // namespace korvalin
