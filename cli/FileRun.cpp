// korvalin-replace-run: korvalin-replace with --in-place or --undo, started by it in its place.
// The window's run without the window, through the same classes: the drop's intake fills a
// list from the paths given, the run rewrites the files with the commit protocol and keeps a
// journal (so that the window's undo takes a run from here back, and the other way round), and
// the log is the window's if asked for. Lives in the program folder, as the window does, so that
// it reads the same options file.

#include "ReplaceOptions.h"
#include "disk/PinnedFile.h"
#include "engine/Utf8.h"
#include "filelist/DropIntake.h"
#include "filelist/ExtensionFilter.h"
#include "filelist/FileListModel.h"
#include "filelist/LongPaths.h"
#include "filelist/UnlistedScan.h"
#include "run/ApplicationLog.h"
#include "run/Preview.h"
#include "run/ReplaceRun.h"
#include "run/RunLock.h"
#include "run/RunLog.h"
#include "run/UndoRun.h"
#include "support/ProgramIdentity.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace korvalin;
using tools::kExitFailure;
using tools::kExitUsage;

// Whole lines to standard output and standard error. When standard output cannot take a line
// any more (its reader went away, the disk is full), that is said on standard error and the run
// at hand ends as a signal would end it: after the file at hand, with what waits in the batch put
// in place; the exit status is then 1.
class Output {
public:
    void settles(RewriteRun* run) { run_ = run; }
    void out(const QString& line) {
        if (!lost_ && !put(stdout, line.toUtf8())) {
            lost_ = errno ? errno : EIO;
            err(QStringLiteral("korvalin-replace: ") +
                QString::fromStdString(
                    systemError("Die Ausgabe lässt sich nicht schreiben", lost_).text()));
            if (run_)
                run_->finishSoon();
        }
    }
    void err(const QString& line) { put(stderr, line.toUtf8()); }
    bool lost() const { return lost_ != 0; }

private:
    // Each line at once, so that a reader sees the run's progress as it goes.
    static bool put(std::FILE* stream, const QByteArray& line) {
        errno = 0;
        const auto size = static_cast<std::size_t>(line.size());
        return std::fwrite(line.constData(), 1, size, stream) == size &&
               std::fputc('\n', stream) != EOF && std::fflush(stream) == 0;
    }

    RewriteRun* run_ = nullptr;
    int lost_ = 0;
};

const QString kWaiting = QStringLiteral("korvalin-replace: Ein anderer Lauf von Korvalin ist noch "
                                        "nicht beendet; dieser wartet darauf (Strg+C bricht ab).");

// The drop's intake with nothing to show: only its messages are said, on standard error.
class QuietDrop : public DropObserver {
public:
    explicit QuietDrop(Output& output) : output_(output) {}
    void setProgressRange(int, int) override {}
    void setProgressValue(int) override {}
    void setStatusText(const QString&) override {}
    void showFileCount(int) override {}
    void showMessage(const QString& text, DropMessage) override {
        QString line = text;
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')); // a message box's line break
        output_.err(line);
        ++messages_;
    }
    void setBusyPointer(bool) override {}
    bool yield() override { return true; }
    int messages() const { return messages_; }

private:
    Output& output_;
    int messages_ = 0;
};

// What a run and an undo from the command line say: each file's line as the log has it, a failed
// file on standard error; nobody is asked anything, and the run waits for another one.
class QuietRewrite {
public:
    explicit QuietRewrite(Output& output) : output_(output) {}
    bool waitForOtherRun() {
        output_.err(kWaiting);
        return true;
    }
    RunDecision fileFailed(const QString& path, const FileError& error) {
        ++failures_;
        output_.err(RunLog::failedLine(path, error));
        return RunDecision::GoOn;
    }
    void filePutInPlace(int number, const QString& path) {
        output_.out(RunLog::placedLine(number, path));
    }
    int failures() const { return failures_; }

protected:
    Output& output_;

private:
    int failures_ = 0;
};

// The list as the run and the preview walk it.
class ListedRun : public RunObserver, public QuietRewrite {
public:
    ListedRun(std::vector<ListedFile> entries, Output& output, bool previewing)
        : QuietRewrite(output), entries_(std::move(entries)), previewing_(previewing) {}

    int entryCount() const override { return static_cast<int>(entries_.size()); }
    std::optional<ListedFile> checkedEntry(int row) override {
        const ListedFile& file = entries_.at(static_cast<std::size_t>(row));
        if (file.path.isNull())
            return std::nullopt;
        return file;
    }
    void progressChanged(int) override {}
    // A run whose output is lost settles through Output; a preview just stops.
    RunDecision yieldToEvents() override {
        return previewing_ && output_.lost() ? RunDecision::Stop : RunDecision::GoOn;
    }
    bool waitForOtherRun() override { return QuietRewrite::waitForOtherRun(); }
    void runStarted(int) override {}
    RunDecision fileFailed(const QString& path, const FileError& error) override {
        return QuietRewrite::fileFailed(path, error);
    }
    void filePutInPlace(int number, const QString& path) override {
        QuietRewrite::filePutInPlace(number, path);
    }
    void runFinished(const RunResult& result) override {
        output_.out(finishedStatusText(result.changedFiles));
    }

private:
    std::vector<ListedFile> entries_;
    bool previewing_;
};

class QuietUndo : public UndoObserver, public QuietRewrite {
public:
    using QuietRewrite::QuietRewrite;
    bool confirm(const Journal&) override { return true; }
    bool waitForOtherRun() override { return QuietRewrite::waitForOtherRun(); }
    void undoStarted(int) override {}
    void progressChanged(int) override {}
    RunDecision fileFailed(const QString& path, const FileError& error) override {
        return QuietRewrite::fileFailed(path, error);
    }
    RunDecision yieldToEvents() override { return RunDecision::GoOn; }
    void filePutInPlace(int number, const QString& path) override {
        QuietRewrite::filePutInPlace(number, path);
    }
    void undoFinished(const UndoResult& result) override {
        output_.out(undoneStatusText(result.restoredFiles));
    }
};

// The current folder, as the file system's bytes; empty when it cannot be told.
std::string currentFolder() {
    std::string folder(4096, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        folder.resize(folder.size() * 2);
    }
    folder.resize(folder.find('\0'));
    return folder;
}

// The path as a file manager hands it over: absolute, without "." and repeated separators
// (".." stays: only the file system knows where it leads when links are on the way).
std::string absolutePath(const std::string& path, const std::string& here) {
    const std::string whole = path.starts_with('/') ? path : here + '/' + path;
    std::string clean = "/";
    for (std::size_t at = 0; at < whole.size();) {
        std::size_t end = whole.find('/', at);
        if (end == std::string::npos)
            end = whole.size();
        const std::string_view name(whole.data() + at, end - at);
        if (!name.empty() && name != ".") {
            if (clean.back() != '/')
                clean += '/';
            clean += name;
        }
        at = end + 1;
    }
    // A folder given with its separator keeps it, as a drop of "/" does.
    if (whole.ends_with('/') && clean.back() != '/')
        clean += '/';
    return clean;
}

// The paths given, as a drop brings them. A path that cannot be looked at, one that names
// neither a regular file nor a folder, and one that is no valid UTF-8 (which the list cannot
// show) are said here and left out: a drop passes over the first two without a word (the file
// vanished since the drag), but on a command line they are mistakes.
QList<QUrl> droppedUrls(const std::vector<std::string>& paths, Output& output, int& refused) {
    const std::string here = currentFolder();
    QList<QUrl> urls;
    for (const std::string& given : paths) {
        const std::string path = absolutePath(given, here);
        const QString shown = shownPath(std::string_view(path));
        struct stat info;
        const bool looked = statLongPath(path, info);
        std::optional<FileError> error;
        if (!looked)
            error = systemError("Die Datei lässt sich nicht öffnen", errno);
        else if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
            error = notRegularFile(info.st_mode);
        if (error) {
            output.err(RunLog::failedLine(shown, *error));
        } else if (!isUtf8(path)) {
            output.err((S_ISDIR(info.st_mode) ? QStringLiteral("Der Ordnername »")
                                              : QStringLiteral("Der Dateiname »")) +
                       shown +
                       QStringLiteral("« ist kein gültiges UTF-8 und wird daher nicht "
                                      "berücksichtigt."));
        } else {
            urls << QUrl::fromEncoded("file://" +
                                      QByteArray::fromStdString(path).toPercentEncoding("/"));
            continue;
        }
        ++refused;
    }
    return urls;
}

// The end of a dry run: the preview's counts, one a line.
QStringList previewEnd(const PreviewCounts& counts) {
    QStringList lines;
    lines << QStringLiteral("%1 von %2 Dateien würden verändert.")
                 .arg(counts.changing)
                 .arg(counts.examined);
    QString totals = QString::number(counts.replacements) + QStringLiteral(" Ersetzungen.");
    if (counts.failing > 0)
        totals += QLatin1Char(' ') + QString::number(counts.failing) +
                  QStringLiteral(" Dateien liessen sich nicht bearbeiten.");
    lines << totals;
    if (counts.readOnly > 0)
        lines << QStringLiteral("Schreibgeschützt, werden beschreibbar: %1 Dateien.")
                     .arg(counts.readOnly);
    // What a run would not reach, as the preview names it.
    lines << QStringLiteral("Nicht erfasst: %1 Dateien mit dem Suchtext außerhalb der Liste.")
                 .arg(counts.notListed);
    lines << QStringLiteral("Mit Zeichenreferenzen geschrieben: %1 Stellen.")
                 .arg(qulonglong(counts.writtenAsReferences));
    lines << QStringLiteral("Durch ein Tag getrennt: %1 Stellen.")
                 .arg(qulonglong(counts.splitByTags));
    return lines;
}

// A dry run's line for a file that would change.
QString previewLine(int number, const PreviewFile& file) {
    QString line = RunLog::placedLine(number, file.file.path) + QStringLiteral(" (") +
                   QString::number(qulonglong(file.replacements)) + QStringLiteral(" Ersetzungen");
    if (file.readOnly)
        line += QStringLiteral("; schreibgeschützt, wird beschreibbar");
    return line + QLatin1Char(')');
}

// Another run (or undo) of this user holds the lock: this one says so once and waits; Ctrl+C
// ends it before it has done anything.
bool waitForOtherRuns(const JournalStore& journals, RunLock& lock, Output& output) {
    bool said = false;
    return lock.take(journals, [&] {
        if (!std::exchange(said, true))
            output.err(kWaiting);
        return true;
    });
}

int replaceInPlace(const tools::ReplaceOptions& options, const RuleSettings& settings,
                   ApplicationLog& log, Output& output) {
    // Taken before the folders are walked: a run that finished meanwhile would otherwise have
    // changed files after this one listed them.
    const JournalStore journals;
    RunLock lock;
    if (!options.dryRun)
        waitForOtherRuns(journals, lock, output);
    ExtensionFilter filter;
    filter.LoadExtensionFilter(AppFolder());
    FileListModel list;
    QuietDrop drop(output);
    DropIntake intake(list, filter, drop);
    int refused = 0;
    const QList<QUrl> urls = droppedUrls(options.paths, output, refused);
    if (!urls.isEmpty())
        intake.takeDrop(urls);
    if (list.count() == 0) {
        output.err(QStringLiteral("korvalin-replace: ") + filter.noListedFileText());
        return kExitUsage;
    }
    const bool passedOver = refused > 0 || drop.messages() > 0;

    const RunRequest request{settings, options.match};
    ListedRun entries(list.checkedPaths(), output, options.dryRun);
    if (options.dryRun) {
        Preview preview;
        int number = 0;
        PreviewCounts counts =
            preview.compute(request, entries, [&](const PreviewCounts&, PreviewFile* file) {
                if (!file)
                    return;
                if (file->error)
                    output.err(RunLog::failedLine(file->file.path, *file->error));
                else if (file->changing)
                    output.out(previewLine(++number, *file));
            });
        // Then the files below the given folders that the list leaves out, as the preview
        // looks for them.
        UnlistedScan unlisted(list, filter);
        preview.findUnlisted(
            request, unlisted, [] { return true; }, counts,
            [](const PreviewCounts&, UnlistedFinding&) {});
        for (const QString& line : previewEnd(counts))
            output.out(line);
        return counts.failing > 0 || passedOver || output.lost() ? kExitFailure : 0;
    }

    ReplaceRun run(log, entries, journals);
    output.settles(&run);
    // A signal ends the program as the run returns, after its end report.
    const RunResult result = run.run(request);
    output.settles(nullptr);
    return result.end == RunEnd::NotStarted || entries.failures() > 0 || passedOver || output.lost()
               ? kExitFailure
               : 0;
}

int undoNewestRun(ApplicationLog& log, Output& output, bool discard) {
    const JournalStore journals;
    QuietUndo observer(output);
    UndoRun undo(log, observer, journals);
    output.settles(&undo);
    const UndoResult result = discard ? undo.discard() : undo.run();
    output.settles(nullptr);
    switch (result.run) {
    case UndoResult::Run::None:
        if (result.end != RunEnd::NotStarted)
            output.err(QStringLiteral(
                "korvalin-replace: Es gibt keinen Lauf, der sich rückgängig machen ließe."));
        return kExitFailure;
    case UndoResult::Run::Damaged:
        output.err(QStringLiteral("korvalin-replace: ") + result.damage);
        return kExitFailure;
    case UndoResult::Run::Kept:
        for (const LeftAlone& file : result.leftAlone)
            output.err(RunLog::leftAloneLine(file.path, file.reason));
        output.err(QStringLiteral("korvalin-replace: Der Lauf bleibt gespeichert; das nächste "
                                  "--undo nimmt sich die übrigen Dateien vor."));
        return kExitFailure;
    case UndoResult::Run::Discarded:
        output.out(QStringLiteral("Der letzte Lauf wurde verworfen."));
        return 0;
    case UndoResult::Run::TakenBack:
    case UndoResult::Run::Declined:
        break;
    }
    for (const LeftAlone& file : result.leftAlone)
        output.err(RunLog::leftAloneLine(file.path, file.reason));
    return observer.failures() > 0 || !result.leftAlone.empty() || output.lost() ? kExitFailure : 0;
}

int run(int argc, char** argv) {
    const tools::ReplaceTask task = tools::requestedTask(argc, argv);
    if (task == tools::ReplaceTask::Page)
        return tools::usageError("--in-place oder --undo fehlt.");
    tools::ReplaceOptions options;
    if (auto message = tools::parseOptions(argc, argv, task, options))
        return tools::usageError(*message);
    RuleSettings settings;
    if (task == tools::ReplaceTask::InPlace) {
        if (auto message = tools::ruleSettingsOf(options, settings))
            return tools::usageError(*message);
    }

    // A reader of the output that goes away must not end the program in the middle of a batch.
    std::signal(SIGPIPE, SIG_IGN);
    int qtArgc = 1; // the arguments are ours, none of them Qt's
    const QCoreApplication application(qtArgc, argv);
    // The run always logs; without --log its lines go nowhere.
    ApplicationLog log(AppFolder());
    const QString logPath = options.log ? QFile::decodeName(QByteArray::fromStdString(
                                              absolutePath(*options.log, currentFolder())))
                                        : QString();
    if (options.log)
        log.WriteLog(QString(), logPath, true);
    else
        log.discardLines();
    Output output;
    int status = task == tools::ReplaceTask::Undo ? undoNewestRun(log, output, options.discard)
                                                  : replaceInPlace(options, settings, log, output);
    // A log that was asked for and not written is a failure; the run itself went on.
    if (options.log && log.lostLine() && !options.dryRun) {
        output.err(QStringLiteral("korvalin-replace: ") +
                   QString::fromStdString(
                       systemError(("Das Protokoll »" + shownPath(logPath).toStdString() +
                                    "« lässt sich nicht schreiben")
                                       .c_str(),
                                   log.lostLine())
                           .text()));
        status = std::max(status, kExitFailure);
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s\n", outOfMemory().text().c_str());
        return kExitFailure;
    }
}
