#include "ReplaceRun.h"

#include "Termination.h"

#include <QDateTime>
#include <QLocale>

#include <new>

namespace korvalin {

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
    : RewriteRun(log), observer_(observer), work_(rule) {}

// The observer's list, with its yields cut short when the run is to end early.
class ReplaceRun::Source : public EntrySource {
public:
    explicit Source(ReplaceRun& run) : run_(run) {}
    int entryCount() const override { return run_.observer_.entryCount(); }
    std::optional<ListedFile> checkedEntry(int row) override {
        return run_.observer_.checkedEntry(row);
    }
    const EntryRule& currentRule() override { return run_.observer_.currentRule(); }
    void progressChanged(int value) override { run_.observer_.progressChanged(value); }
    RunDecision yieldToEvents() override {
        if (run_.endingEarly())
            return RunDecision::Stop;
        return run_.observer_.yieldToEvents();
    }

private:
    ReplaceRun& run_;
};

void ReplaceRun::writeHeader(const RunRequest& request, const QDateTime& started) {
    log_.WriteLog(QString(40, QLatin1Char('_')));
    log_.WriteLog(QLocale::system().toString(started, QLocale::ShortFormat) +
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
    start(termination);
    const QDateTime started = QDateTime::currentDateTime();
    writeHeader(request, started);
    work_.begin(request);
    std::optional<RunJournal> journal;
    if (journals_) {
        journals_->prune();
        journal.emplace(journals_->root(),
                        JournalHeader{started, request.mode, request.caseRule,
                                      QString::fromStdU32String(request.search),
                                      QString::fromStdU32String(request.replacement)});
        writer_.setKeeper(&*journal);
    }
    observer_.runStarted(observer_.entryCount());

    Source source(*this);
    const WalkEnd walked = walkEntries(
        source, [this](const ListedFile& file) { return handleEntry(file); }, work_.readAhead());
    const RunEnd end = settle(walked);
    writer_.setKeeper(nullptr);
    if (end == RunEnd::Ended)
        return {done(), end};
    observer_.runFinished(done());
    log_.WriteLog(QStringLiteral("Anzahl veränderter Dateien: ") + QString::number(done()));
    return {done(), end};
}

RunDecision ReplaceRun::handleEntry(const ListedFile& file) {
    if (endingEarly())
        return RunDecision::Stop;
    RuleOutcome outcome;
    try {
        outcome = work_.apply(file, observer_.currentRule(), &writer_);
    } catch (const std::bad_alloc&) {
        writer_.discard();
        outcome = RuleOutcome{};
        outcome.error = outOfMemory();
    }
    return fileDone(file.path, !outcome.error && outcome.changed, outcome.error);
}

RunDecision ReplaceRun::askAfterFailure(const QString& path, const FileError& error) {
    return observer_.fileFailed(path, error);
}

} // namespace korvalin
