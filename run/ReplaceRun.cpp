#include "ReplaceRun.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <new>

namespace korvalin {

namespace {

// Texts are typed with LF line breaks; in the log, as on the original platform, they are
// CR LF like the log's own lines.
QString withCrLf(const QString& typed) {
    QString text = typed;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

PageText pageText(const QString& text) {
    return text.toStdU32String();
}

} // namespace

QString runningStatusText() {
    return QStringLiteral("Ersetzen läuft ...");
}

QString finishedStatusText(int changedFiles) {
    return QStringLiteral("Ersetzen beendet: ") + QString::number(changedFiles) +
           QStringLiteral(" Dateien verändert.");
}

QString failurePromptText(const QString& path, const FileError& error) {
    return QStringLiteral("Folgende Datei liess sich nicht bearbeiten: ") + QStringLiteral("\r\r") +
           path + QStringLiteral("\r\r(") + QString::fromStdString(error.text()) +
           QStringLiteral(")\r\r") +
           QStringLiteral(
               "Klicken Sie 'OK', um fortzusetzen oder 'Abbrechen' um die Aktion zu beenden.");
}

ReplaceRun::ReplaceRun(ApplicationLog& log, RunObserver& observer, RuleFunction rule)
    : log_(log), observer_(observer), rule_(rule) {}

void ReplaceRun::writeHeader(const RunRequest& request) {
    log_.WriteLog(QString(40, QLatin1Char('_')));
    log_.WriteLog(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) +
                  QStringLiteral(" Suchen&Ersetzen gestartet"));
    log_.WriteLog(QStringLiteral("Mode=") + QString::number(static_cast<int>(request.mode)));
    log_.WriteLog(QStringLiteral("Suche nach=''") + withCrLf(request.search) +
                  QStringLiteral("''"));
    log_.WriteLog(QStringLiteral("Ersetze durch=''") + withCrLf(request.replacement) +
                  QStringLiteral("''"));
    log_.WriteLog(QStringLiteral("Dateiliste:"));
}

RunResult ReplaceRun::run(const RunRequest& request) {
    changed_ = 0;
    writeHeader(request);
    settings_ = RuleSettings{};
    settings_.search = pageText(request.search);
    settings_.replacement = pageText(request.replacement);
    settings_.caseRule = request.caseRule;
    nearTextSeen_.clear();
    observer_.runStarted(request.entryCount);

    RunEnd end = RunEnd::Completed;
    // From the last entry up to the first; the progress shows the entries below.
    for (int position = request.entryCount; position >= 1; --position) {
        if (const std::optional<QString> path = observer_.checkedEntry(position - 1)) {
            observer_.progressChanged(request.entryCount - position);
            if (handleEntry(*path) == RunDecision::Stop) {
                end = RunEnd::Stopped;
                break;
            }
        }
        if (observer_.yieldToEvents() == RunDecision::Stop) {
            abandon();
            return {changed_, RunEnd::Ended};
        }
    }
    if (end == RunEnd::Completed && commitPending() == RunDecision::Stop)
        end = RunEnd::Stopped;
    observer_.runFinished(changed_);
    log_.WriteLog(QStringLiteral("Anzahl veränderter Dateien: ") + QString::number(changed_));
    return {changed_, end};
}

RunDecision ReplaceRun::handleEntry(const QString& path) {
    std::optional<FileError> error;
    try {
        const EntryRule rule = observer_.currentRule();
        settings_.mode = rule.mode;
        settings_.radius = rule.mode == ReplaceMode::TextAndHtml ? rule.radius : 0;
        if (rule.nearText != nearTextSeen_) {
            nearTextSeen_ = rule.nearText;
            settings_.nearText = pageText(rule.nearText);
        }
        const std::string pathBytes = QFile::encodeName(path).toStdString();
        // Streamed through the reader's one buffer: no file, however large, is held whole.
        PageSource* page = nullptr;
        error = reader_.open(pathBytes, page);
        if (!error) {
            writer_.begin(pathBytes);
            const RuleOutcome outcome = rule_(*page, settings_, &writer_, nullptr);
            error = outcome.error;
            // New content made from a file that someone else changed meanwhile is not kept.
            if (!error && outcome.changed)
                error = reader_.checkIntact();
            reader_.release();
            if (error) {
                writer_.discard();
            } else if (!outcome.changed) {
                writer_.discard(); // it may have received the whole, identical text
            } else if (!(error = writer_.finish())) {
                pendingPaths_.push_back(path);
            }
        }
    } catch (const std::bad_alloc&) {
        reader_.release();
        writer_.discard();
        error = outOfMemory();
    }
    if (error) {
        // The files before it are logged first, so that the log keeps the order of the list.
        if (commitPending() == RunDecision::Stop)
            return RunDecision::Stop;
        return reportFailure(path, *error);
    }
    return writer_.batchFull() ? commitPending() : RunDecision::GoOn;
}

RunDecision ReplaceRun::reportFailure(const QString& path, const FileError& error) {
    log_.WriteLog(QStringLiteral("Fehler bei Datei ") + path + QStringLiteral(": ") +
                  QString::fromStdString(error.text()));
    return observer_.fileFailed(path, error);
}

RunDecision ReplaceRun::commitPending() {
    if (writer_.pendingFiles() == 0)
        return RunDecision::GoOn;
    RunDecision decision = RunDecision::GoOn;
    writer_.commit([&](std::size_t index, const std::optional<FileError>& error) {
        const QString& path = pendingPaths_[index];
        if (error) {
            decision = reportFailure(path, *error);
            return decision == RunDecision::GoOn;
        }
        ++changed_;
        log_.WriteLog(QString::number(changed_) + QStringLiteral(": ") + path);
        return true;
    });
    pendingPaths_.clear();
    return decision;
}

void ReplaceRun::abandon() {
    writer_.abandon();
    pendingPaths_.clear();
}

} // namespace korvalin
