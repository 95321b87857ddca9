#include "UndoRun.h"

#include "disk/PinnedFile.h"
#include "Termination.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace korvalin {

namespace {

const QString kDeleted = QStringLiteral("Die Datei wurde seit dem Lauf gelöscht");
const QString kReplaced = QStringLiteral("Die Datei wurde seit dem Lauf durch eine andere ersetzt");
const QString kChanged = QStringLiteral("Die Datei wurde seit dem Lauf verändert");
const QString kNotKept = QStringLiteral("Die alte Fassung wurde beim Lauf nicht gesichert");

QString shortTime(const QDateTime& when) {
    return QLocale::system().toString(when, QLocale::ShortFormat);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The files a run replaced or may have replaced; those whose swap failed it never touched.
int filesToTakeBack(const Journal& journal) {
    int files = 0;
    for (const JournalFile& file : journal.files)
        files += file.outcome != JournalFile::Outcome::Failed;
    return files;
}

} // namespace

QString undoingStatusText() {
    return QStringLiteral("Rückgängig machen läuft ...");
}

QString undoneStatusText(int restoredFiles) {
    return QStringLiteral("Rückgängig machen beendet: ") + QString::number(restoredFiles) +
           QStringLiteral(" Dateien zurückgesetzt.");
}

QString undoQuestionText(const Journal& journal) {
    const int files = filesToTakeBack(journal);
    return QStringLiteral("Soll der Lauf vom ") + shortTime(journal.header.started) +
           QStringLiteral(" rückgängig gemacht werden?\r\rSuche nach: ''") + journal.header.search +
           QStringLiteral("''\rErsetze durch: ''") + journal.header.replacement +
           QStringLiteral("''\r\r") +
           (files == 1 ? QStringLiteral("1 Datei bekommt ihren alten Inhalt zurück, soweit sie "
                                        "seitdem nicht verändert wurde.")
                       : QString::number(files) +
                             QStringLiteral(" Dateien bekommen ihren alten Inhalt zurück, soweit "
                                            "sie seitdem nicht verändert wurden."));
}

QString leftAloneText(const std::vector<LeftAlone>& files) {
    constexpr std::size_t kShown = 20;
    QString text = files.size() == 1
                       ? QStringLiteral("Diese Datei wurde nicht zurückgesetzt:\r")
                       : QStringLiteral("Diese Dateien wurden nicht zurückgesetzt:\r");
    for (std::size_t i = 0; i < files.size() && i < kShown; ++i)
        text += QStringLiteral("\r»") + files[i].path + QStringLiteral("«: ") + files[i].reason;
    if (files.size() > kShown)
        text +=
            QStringLiteral("\r\r... und %1 weitere (siehe Protokoll)").arg(files.size() - kShown);
    return text;
}

UndoRun::UndoRun(ApplicationLog& log, UndoObserver& observer, const JournalStore& store)
    : RewriteRun(log), observer_(observer), store_(store) {}

void UndoRun::writeHeader(const Journal& journal) {
    log_.WriteLog(QString(40, QLatin1Char('_')));
    log_.WriteLog(shortTime(QDateTime::currentDateTime()) +
                  QStringLiteral(" Rückgängig machen gestartet"));
    log_.WriteLog(QStringLiteral("Lauf vom ") + shortTime(journal.header.started));
    log_.WriteLog(QStringLiteral("Mode=") + QString::number(static_cast<int>(journal.header.mode)));
    log_.WriteLog(QStringLiteral("Suche nach=''") + withCrLf(journal.header.search) +
                  QStringLiteral("''"));
    log_.WriteLog(QStringLiteral("Ersetze durch=''") + withCrLf(journal.header.replacement) +
                  QStringLiteral("''"));
    log_.WriteLog(QStringLiteral("Dateiliste:"));
}

UndoResult UndoRun::run(const Journal& journal) {
    const TerminationGuard termination;
    start(termination);
    leftAlone_.clear();
    writeHeader(journal);
    observer_.undoStarted(filesToTakeBack(journal));
    const Descriptor folder(
        ::open(QFile::encodeName(journal.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    WalkEnd walked = WalkEnd::Completed;
    int handled = 0;
    for (const JournalFile& file : journal.files) {
        if (file.outcome == JournalFile::Outcome::Failed)
            continue;
        observer_.progressChanged(handled++);
        RunDecision decision = RunDecision::GoOn;
        try {
            decision = undoFile(journal, folder.get(), file);
        } catch (const std::bad_alloc&) {
            writer_.discard();
            decision = fileDone(QFile::decodeName(QByteArray::fromStdString(file.path)), false,
                                outOfMemory());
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
    UndoResult result;
    result.end = settle(walked);
    result.restoredFiles = done();
    result.leftAlone = std::move(leftAlone_);
    if (result.end == RunEnd::Ended)
        return result;
    observer_.undoFinished(done());
    log_.WriteLog(QStringLiteral("Anzahl zurückgesetzter Dateien: ") + QString::number(done()));
    // Taken back as far as it ever can be: the next undo takes the run before it.
    if (result.end == RunEnd::Completed && failed() == 0)
        store_.remove(journal);
    return result;
}

RunDecision UndoRun::undoFile(const Journal& journal, int folder, const JournalFile& file) {
    (void)journal;
    const QString path = QFile::decodeName(QByteArray::fromStdString(file.path));
    if (file.kept == KeptAs::Nothing) {
        leaveAlone(path,
                   kNotKept + (file.notKept.empty()
                                   ? QString()
                                   : QStringLiteral(" (") + QString::fromStdString(file.notKept) +
                                         QLatin1Char(')')));
        return RunDecision::GoOn;
    }
    PinnedFile pinned;
    if (std::optional<FileError> error = pinFile(file.path, {}, pinned)) {
        if (error->number == ENOENT) {
            leaveAlone(path, kDeleted);
            return RunDecision::GoOn;
        }
        return fileDone(path, false, error);
    }
    const Descriptor kept(
        ::openat(folder, std::to_string(file.number).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat keptInfo {};
    if (kept.get() < 0 || ::fstat(kept.get(), &keptInfo) != 0)
        return fileDone(path, false,
                        systemError("Die alte Fassung der Datei fehlt im Journal", errno));
    const FileIdentity now = identityOf(pinned.info);
    // The old file is back already (an earlier undo was stopped or killed after it).
    if (file.kept == KeptAs::Link && now == identityOf(keptInfo)) {
        countAsDone(path);
        return RunDecision::GoOn;
    }
    const Descriptor current(::openat(pinned.folder->fd(), pinned.name.c_str(),
                                      O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    struct stat asNow {};
    if (current.get() < 0 || ::fstat(current.get(), &asNow) != 0)
        return fileDone(path, false, systemError("Die Datei lässt sich nicht öffnen", errno));
    if (now != file.written) {
        // A copy's content may be back already, or a run killed before its swap never
        // changed the file; otherwise another file has taken its place.
        if (file.kept == KeptAs::Copy && checksumOf(current.get()) == checksumOf(kept.get())) {
            if (file.outcome == JournalFile::Outcome::Replaced)
                countAsDone(path);
            return RunDecision::GoOn;
        }
        if (file.outcome != JournalFile::Outcome::Replaced)
            return RunDecision::GoOn; // never replaced, and changed by someone else since
        leaveAlone(path, kReplaced);
        return RunDecision::GoOn;
    }
    if (static_cast<std::uint64_t>(asNow.st_size) != file.writtenSize ||
        checksumOf(current.get()) != file.checksum) {
        leaveAlone(path, kChanged);
        return RunDecision::GoOn;
    }
    const std::optional<FileError> error =
        writer_.beginRestore(pinned, asNow, kept.get(), file.kept == KeptAs::Link);
    return fileDone(path, !error, error);
}

void UndoRun::leaveAlone(const QString& path, const QString& reason) {
    logInOrder(QStringLiteral("Nicht zurückgesetzt: ") + path + QStringLiteral(": ") + reason);
    leftAlone_.push_back({path, reason});
}

RunDecision UndoRun::askAfterFailure(const QString& path, const FileError& error) {
    return observer_.fileFailed(path, error);
}

} // namespace korvalin
