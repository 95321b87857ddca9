// korvalin-replace-run: korvalin-replace with --in-place or --undo, started by it in its place.
// The window's run without the window, through the same classes: the drop's intake fills a
// list from the paths given, the run rewrites the files with the commit protocol and keeps a
// journal (so that the window's undo takes a run from here back, and the other way round), and
// the log is the window's if asked for. Lives in the program folder, as the window does, so that
// it reads the same options file.

#include "ReplaceOptions.h"
#include "engine/Utf8.h"
#include "filelist/DropIntake.h"
#include "filelist/ExtensionFilter.h"
#include "filelist/FileListModel.h"
#include "filelist/LongPaths.h"
#include "filelist/UnlistedScan.h"
#include "run/ApplicationLog.h"
#include "run/Preview.h"
#include "run/ReplaceRun.h"
#include "run/RunJournal.h"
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
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace korvalin;
using tools::kExitFailure;
using tools::kExitUsage;

// Whole lines to standard output and standard error. When a stream cannot take a line any more
// (its reader went away), the run at hand ends as a signal would end it: after the file at
// hand, with what waits in the batch put in place.
class Output {
public:
    void settles(RewriteRun* run) { run_ = run; }
    void out(const QByteArray& line) { put(stdout, line); }
    void err(const QByteArray& line) { put(stderr, line); }
    bool lost() const { return lost_; }

private:
    void put(std::FILE* stream, const QByteArray& line) {
        if (lost_)
            return;
        // Each line at once, so that a reader sees the run's progress as it goes.
        const auto size = static_cast<std::size_t>(line.size());
        if (std::fwrite(line.constData(), 1, size, stream) == size &&
            std::fputc('\n', stream) != EOF && std::fflush(stream) == 0)
            return;
        lost_ = true;
        if (run_)
            run_->finishSoon();
    }

    RewriteRun* run_ = nullptr;
    bool lost_ = false;
};

QByteArray failureLine(const QByteArray& path, const FileError& error) {
    return "Fehler bei Datei " + path + ": " + QByteArray::fromStdString(error.text());
}

QByteArray numberedLine(int number, const QString& path) {
    return QByteArray::number(number) + ": " + QFile::encodeName(path);
}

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
        output_.err(line.toUtf8());
        ++messages_;
    }
    void setBusyPointer(bool) override {}
    bool yield() override { return true; }
    int messages() const { return messages_; }

private:
    Output& output_;
    int messages_ = 0;
};

// The list as the run and the preview walk it, with the settings of the whole run; nobody is
// asked anything: a failed file is said and the run goes on.
class ListedRun : public RunObserver {
public:
    ListedRun(std::vector<ListedFile> entries, EntryRule rule, Output& output, bool previewing)
        : entries_(std::move(entries)), rule_(std::move(rule)), output_(output),
          previewing_(previewing) {}

    int entryCount() const override { return static_cast<int>(entries_.size()); }
    std::optional<ListedFile> checkedEntry(int row) override {
        const ListedFile& file = entries_.at(static_cast<std::size_t>(row));
        if (file.path.isNull())
            return std::nullopt;
        return file;
    }
    const EntryRule& currentRule() override { return rule_; }
    void progressChanged(int) override {}
    // A run whose output is lost settles through Output; a preview just stops.
    RunDecision yieldToEvents() override {
        return previewing_ && output_.lost() ? RunDecision::Stop : RunDecision::GoOn;
    }
    void runStarted(int) override {}
    RunDecision fileFailed(const QString& path, const FileError& error) override {
        ++failures_;
        output_.err(failureLine(QFile::encodeName(path), error));
        return RunDecision::GoOn;
    }
    void filePutInPlace(int number, const QString& path) override {
        output_.out(numberedLine(number, path));
    }
    void runFinished(int changedFiles) override {
        output_.out(finishedStatusText(changedFiles).toUtf8());
    }
    int failures() const { return failures_; }

private:
    std::vector<ListedFile> entries_;
    EntryRule rule_;
    Output& output_;
    bool previewing_;
    int failures_ = 0;
};

class QuietUndo : public UndoObserver {
public:
    explicit QuietUndo(Output& output) : output_(output) {}
    void undoStarted(int) override {}
    void progressChanged(int) override {}
    RunDecision fileFailed(const QString& path, const FileError& error) override {
        ++failures_;
        output_.err(failureLine(QFile::encodeName(path), error));
        return RunDecision::GoOn;
    }
    RunDecision yieldToEvents() override { return RunDecision::GoOn; }
    void filePutInPlace(int number, const QString& path) override {
        output_.out(numberedLine(number, path));
    }
    void undoFinished(int restoredFiles) override {
        output_.out(undoneStatusText(restoredFiles).toUtf8());
    }
    int failures() const { return failures_; }

private:
    Output& output_;
    int failures_ = 0;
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

// The paths given, as a drop brings them. A path that is no valid UTF-8 goes on to the drop,
// which refuses it with its message. One that cannot be looked at is said here and left out: a
// drop passes over it without a word (the file vanished since the drag), but on a command line
// it is a typing error.
QList<QUrl> droppedUrls(const std::vector<std::string>& paths, Output& output, int& missing) {
    const std::string here = currentFolder();
    QList<QUrl> urls;
    for (const std::string& given : paths) {
        const std::string path = absolutePath(given, here);
        struct stat info;
        if (isUtf8(path) && !statLongPath(path, info)) {
            output.err(failureLine(QByteArray::fromStdString(path),
                                   systemError("Die Datei lässt sich nicht öffnen", errno)));
            ++missing;
            continue;
        }
        urls << QUrl::fromEncoded("file://" +
                                  QByteArray::fromStdString(path).toPercentEncoding("/"));
    }
    return urls;
}

// The end of a dry run: the preview's counts, one a line.
QList<QByteArray> previewEnd(const PreviewCounts& counts) {
    QList<QByteArray> lines;
    lines << QStringLiteral("%1 von %2 Dateien würden verändert.")
                 .arg(counts.changing)
                 .arg(counts.examined)
                 .toUtf8();
    QString totals = QString::number(counts.replacements) + QStringLiteral(" Ersetzungen.");
    if (counts.failing > 0)
        totals += QLatin1Char(' ') + QString::number(counts.failing) +
                  QStringLiteral(" Dateien liessen sich nicht bearbeiten.");
    lines << totals.toUtf8();
    // What a run would not reach, as the preview names it.
    lines << QStringLiteral("Nicht erfasst: %1 Dateien mit dem Suchtext außerhalb der Liste.")
                 .arg(counts.notListed)
                 .toUtf8();
    lines << QStringLiteral("Mit Zeichenreferenzen geschrieben: %1 Stellen.")
                 .arg(qulonglong(counts.writtenAsReferences))
                 .toUtf8();
    return lines;
}

int replaceInPlace(const tools::ReplaceOptions& options, const RuleSettings& settings,
                   ApplicationLog& log, Output& output) {
    ExtensionFilter filter;
    filter.LoadExtensionFilter(AppFolder());
    FileListModel list;
    QuietDrop drop(output);
    DropIntake intake(list, filter, drop, FillIdentity::LeftToTheRun);
    int missing = 0;
    const QList<QUrl> urls = droppedUrls(options.paths, output, missing);
    if (!urls.isEmpty())
        intake.Liste_OLEDragDrop(urls);
    if (list.count() == 0) {
        output.err("korvalin-replace: Unter den angegebenen Pfaden ist keine Datei mit einer "
                   "der Endungen " +
                   filter.ExtensionList().join(QStringLiteral(", ")).toUtf8() + " (Optionsdatei " +
                   QFile::encodeName(filter.OptionsFilePath()) + ").");
        return kExitUsage;
    }
    const bool passedOver = missing > 0 || drop.messages() > 0;

    const RunRequest request{settings.search, settings.replacement, settings.caseRule,
                             settings.mode};
    ListedRun entries(list.checkedPaths(),
                      EntryRule{settings.mode, settings.radius, settings.nearText}, output,
                      options.dryRun);
    if (options.dryRun) {
        Preview preview;
        int number = 0;
        PreviewCounts counts =
            preview.compute(request, entries, [&](const PreviewCounts&, PreviewFile* file) {
                if (!file)
                    return;
                if (file->error)
                    output.err(failureLine(QFile::encodeName(file->path), *file->error));
                else
                    output.out(numberedLine(++number, file->path) + " (" +
                               QByteArray::number(qulonglong(file->replacements)) +
                               " Ersetzungen)");
            });
        // Then the files below the given folders that the list leaves out, as the preview
        // looks for them.
        UnlistedScan unlisted(list, filter);
        preview.findUnlisted(
            request, unlisted, [] { return true; }, counts,
            [](const PreviewCounts&, UnlistedFinding&) {});
        for (const QByteArray& line : previewEnd(counts))
            output.out(line);
        return counts.failing > 0 || passedOver || output.lost() ? kExitFailure : 0;
    }

    const JournalStore journals;
    ReplaceRun run(log, entries);
    run.keepJournal(&journals);
    output.settles(&run);
    // A signal ends the program as the run returns, after its end report.
    run.run(request);
    output.settles(nullptr);
    return entries.failures() > 0 || passedOver || output.lost() ? kExitFailure : 0;
}

int undoNewestRun(ApplicationLog& log, Output& output) {
    const JournalStore journals;
    const std::optional<Journal> journal = journals.newest();
    if (!journal) {
        output.err("korvalin-replace: Es gibt keinen Lauf, der sich rückgängig machen ließe.");
        return kExitFailure;
    }
    QuietUndo observer(output);
    UndoRun undo(log, observer, journals);
    output.settles(&undo);
    const UndoResult result = undo.run(*journal);
    output.settles(nullptr);
    for (const LeftAlone& file : result.leftAlone)
        output.err("Nicht zurückgesetzt: " + QFile::encodeName(file.path) + ": " +
                   file.reason.toUtf8());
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
    // The run always logs; without --log its lines go nowhere (the log appends to regular files
    // only).
    ApplicationLog log(AppFolder());
    log.WriteLog(QString(),
                 options.log ? QFile::decodeName(QByteArray::fromStdString(
                                   absolutePath(*options.log, currentFolder())))
                             : QStringLiteral("/dev/null"),
                 true);
    Output output;
    return task == tools::ReplaceTask::Undo ? undoNewestRun(log, output)
                                            : replaceInPlace(options, settings, log, output);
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
