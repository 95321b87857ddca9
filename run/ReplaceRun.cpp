#include "ReplaceRun.h"

#include "Termination.h"

#include <QDateTime>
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
    : log_(log), observer_(observer), work_(rule) {}

// The observer's list, with its yields cut short by a signal that ends the program.
class ReplaceRun::Source : public EntrySource {
public:
    Source(ReplaceRun& run) : observer_(run.observer_), run_(run) {}
    int entryCount() const override { return observer_.entryCount(); }
    std::optional<ListedFile> checkedEntry(int row) override { return observer_.checkedEntry(row); }
    const EntryRule& currentRule() override { return observer_.currentRule(); }
    void progressChanged(int value) override { observer_.progressChanged(value); }
    RunDecision yieldToEvents() override {
        if (run_.endingEarly())
            return RunDecision::Stop;
        return observer_.yieldToEvents();
    }

private:
    RunObserver& observer_;
    ReplaceRun& run_;
};

bool ReplaceRun::endingEarly() const {
    return finishSoon_ || (termination_ && termination_->caught());
}

void ReplaceRun::finishSoon() {
    finishSoon_ = true;
}

void ReplaceRun::writeHeader(const RunRequest& request) {
    log_.WriteLog(QString(40, QLatin1Char('_')));
    log_.WriteLog(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) +
                  QStringLiteral(" Suchen&Ersetzen gestartet"));
    log_.WriteLog(QStringLiteral("Mode=") + QString::number(static_cast<int>(request.mode)));
    log_.WriteLog(QStringLiteral("Suche nach=''") +
                  withCrLf(QString::fromStdU32String(request.search)) + QStringLiteral("''"));
    log_.WriteLog(QStringLiteral("Ersetze durch=''") +
                  withCrLf(QString::fromStdU32String(request.replacement)) + QStringLiteral("''"));
    log_.WriteLog(QStringLiteral("Dateiliste:"));
}

RunResult ReplaceRun::run(const RunRequest& request) {
    const TerminationGuard termination;
    termination_ = &termination;
    changed_ = 0;
    stopped_ = false;
    finishSoon_ = false;
    writeHeader(request);
    work_.begin(request);
    observer_.runStarted(observer_.entryCount());

    Source source(*this);
    const WalkEnd walked =
        walkEntries(source, [this](const ListedFile& file) { return handleEntry(file); });
    RunEnd end = walked == WalkEnd::Stopped ? RunEnd::Stopped : RunEnd::Completed;
    if (endingEarly()) {
        // Settled, not thrown away: what is done stays done, and the log says so.
        end = RunEnd::Terminated;
        stopped_ = true;
    } else if (walked == WalkEnd::Ended) {
        abandon();
        termination_ = nullptr;
        return {changed_, RunEnd::Ended};
    }
    if (commitPending() == RunDecision::Stop && end == RunEnd::Completed)
        end = RunEnd::Stopped;
    observer_.runFinished(changed_);
    log_.WriteLog(QStringLiteral("Anzahl veränderter Dateien: ") + QString::number(changed_));
    termination_ = nullptr;
    return {changed_, end};
}

RunDecision ReplaceRun::handleEntry(const ListedFile& file) {
    if (endingEarly())
        return RunDecision::Stop;
    const QString& path = file.path;
    std::optional<FileError> error;
    try {
        const RuleOutcome outcome = work_.apply(file, observer_.currentRule(), &writer_);
        if (outcome.error)
            error = outcome.error;
        else if (outcome.changed)
            pendingPaths_.push_back(path);
    } catch (const std::bad_alloc&) {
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
    if (stopped_)
        return RunDecision::Stop;
    if (observer_.fileFailed(path, error) == RunDecision::Stop)
        stopped_ = true;
    return stopped_ ? RunDecision::Stop : RunDecision::GoOn;
}

RunDecision ReplaceRun::commitPending() {
    if (writer_.pendingFiles() == 0)
        return RunDecision::GoOn;
    RunDecision decision = RunDecision::GoOn;
    writer_.commit([&](std::size_t index, const std::optional<FileError>& error) {
        const QString& path = pendingPaths_[index];
        if (error) {
            // Every file the commit reports is logged, also after a stop.
            if (reportFailure(path, *error) == RunDecision::Stop)
                decision = RunDecision::Stop;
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
