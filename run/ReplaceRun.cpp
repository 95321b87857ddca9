/*
 * Carries out a replace run over the observer's list or a preview's ticked files. walk takes the
 * run's lock, logs a header, opens a journal for the writer, and walks the entries through
 * handleEntry, then settles, closes the journal and reports the result. handleEntry skips files
 * reached again, and sends a file's other names to putOtherName, which tries to join them to the
 * new file its first name got. committed records each placed file so that later names can find it.
 */
#include "ReplaceRun.h"

#include "RunJournal.h"
#include "Termination.h"
#include "disk/ContentHash.h"

#include <QDateTime>

#include <fcntl.h>
#include <new>

namespace korvalin {

QString runningStatusText() {
    return QStringLiteral("Ersetzen läuft ...");
}

QString finishedStatusText(int changedFiles) {
    return finishedStatusText(RunResult{changedFiles, RunEnd::Completed});
}

QString finishedStatusText(const RunResult& result) {
    QString text = (result.end == RunEnd::Halted ? QStringLiteral("Ersetzen angehalten: ")
                                                 : QStringLiteral("Ersetzen beendet: ")) +
                   QString::number(result.changedFiles);
    // The failure part is left out when no file failed.
    if (result.failedFiles == 0)
        return text + QStringLiteral(" Dateien verändert.");
    return text + QStringLiteral(" Dateien verändert, ") + QString::number(result.failedFiles) +
           QStringLiteral(" Dateien fehlgeschlagen.");
}

QString failurePromptText(const QString& path, const FileError& error) {
    // The path, the error text and the instructions are separated by paired carriage returns.
    return QStringLiteral("Folgende Datei liess sich nicht bearbeiten: ") + QStringLiteral("\r\r") +
           shownPath(path) + QStringLiteral("\r\r(") + QString::fromStdString(error.text()) +
           QStringLiteral(")\r\r") +
           QStringLiteral(
               "Klicken Sie 'OK', um fortzusetzen oder 'Abbrechen' um die Aktion zu beenden.");
}

QString failurePromptCheckText() {
    return QStringLiteral("Bei weiteren Fehlern nicht mehr fragen");
}

ReplaceRun::ReplaceRun(ApplicationLog& log, RunObserver& observer, const JournalStore& journals,
                       RuleFunction rule)
    : RewriteRun(log, observer, journals), observer_(observer), work_(rule) {}

// The observer's list, or the files ticked in a preview, with the yields cut short when the run is
// to end early.
class ReplaceRun::Source : public EntrySource {
public:
    Source(ReplaceRun& run, const std::vector<TickedFile>* ticked) : run_(run), ticked_(ticked) {}
    int entryCount() const override {
        return ticked_ ? static_cast<int>(ticked_->size()) : run_.observer_.entryCount();
    }
    std::optional<ListedFile> checkedEntry(int row) override {
        // With ticks, rows index the ticked files rather than the observer's list.
        if (ticked_)
            return (*ticked_)[static_cast<std::size_t>(row)].file;
        return run_.observer_.checkedEntry(row);
    }
    void progressChanged(int value) override { run_.observer_.progressChanged(value); }
    RunDecision yieldToEvents() override {
        // An early end stops the walk even when the observer would go on.
        if (run_.endingEarly())
            return RunDecision::Stop;
        return run_.observer_.yieldToEvents();
    }

private:
    ReplaceRun& run_;
    const std::vector<TickedFile>* ticked_;
};

RunResult ReplaceRun::run(const RunRequest& request) {
    // Cleared so that a plain run applies no ticks from an earlier one.
    ticked_.clear();
    Source source(*this, nullptr);
    return walk(request, source);
}

RunResult ReplaceRun::run(const RunRequest& request, const std::vector<TickedFile>& ticked) {
    ticked_.clear();
    // The map points into `ticked`, which lives only through this call; emplace keeps the first of
    // two equal paths.
    for (const TickedFile& file : ticked)
        ticked_.emplace(file.file.nativePath, &file);
    Source source(*this, &ticked);
    return walk(request, source);
}

RunResult ReplaceRun::walk(const RunRequest& request, Source& source) {
    const TerminationGuard termination;
    // A failed start returns before anything is logged or journaled.
    if (!start(termination))
        return {0, RunEnd::NotStarted};
    // Taken once the lock is held, so that the runs' journals follow one another as the runs do.
    const QDateTime started = QDateTime::currentDateTime();
    const ApplicationLog::KeptOpen logOpen(log_.file());
    log_.runHeader(started, request);
    work_.begin(request);
    // Pruned before the new journal is made.
    store_.prune();
    RunJournal journal(store_, JournalHeader{started, request.rule.mode, request.rule.caseRule,
                                             QString::fromStdU32String(request.rule.search),
                                             QString::fromStdU32String(request.rule.replacement)});
    // The journal is attached to the writer only for the walk and is detached before finish.
    writer_.setKeeper(&journal);
    observer_.runStarted(source.entryCount());

    const WalkEnd walked = walkEntries(
        source, [this](const ListedFile& file) { return handleEntry(file); }, work_.readAhead());
    const RunEnd end = settle(walked);
    writer_.setKeeper(nullptr);
    journal.finish();
    const RunResult result{done(), end, failed()};
    // An Ended run returns without telling the observer or the log.
    if (end == RunEnd::Ended)
        return result;
    observer_.runFinished(result);
    log_.runEnd(done(), failed());
    return result;
}

const TickedFile* ReplaceRun::ticksOf(const ListedFile& file) const {
    const auto ticked = ticked_.find(file.nativePath);
    // Null for a plain run or an unticked path: the file is then worked without ticks.
    return ticked == ticked_.end() ? nullptr : ticked->second;
}

RunDecision ReplaceRun::handleEntry(const ListedFile& file) {
    if (endingEarly())
        return RunDecision::Stop;
    EntryOutcome outcome;
    try {
        outcome = work_.apply(file, &writer_, nullptr, false, ticksOf(file));
    } catch (const std::bad_alloc&) {
        writer_.discard();
        outcome = EntryOutcome{};
        outcome.error = outOfMemory();
    }
    switch (outcome.reached) {
    case Reached::Again:
        // Already handled under this name: nothing is counted again.
        return RunDecision::GoOn;
    case Reached::OtherName:
        return putOtherName(file, outcome.file);
    case Reached::FirstTime:
        break;
    }
    return fileDone(file.path, outcome.error);
}

RunDecision ReplaceRun::putOtherName(const ListedFile& file, const FileIdentity& identity) {
    // Its first name's new file must be in place before this name can join it.
    if (writer_.replacing(identity) && commitPending() == RunDecision::Stop)
        return RunDecision::Stop;
    const ReachedFiles::First* first = work_.reached().first(identity);
    // Worked as a file of its own where it cannot join: its first name failed, or one of the two
    // has changed since.
    auto alone = [&] {
        const EntryOutcome outcome = work_.apply(file, &writer_, nullptr, true, ticksOf(file));
        return fileDone(file.path, outcome.error);
    };
    // With no first name, or one whose new file was never placed, there is nothing to join.
    if (!first || !first->placed.known())
        return alone();
    PinnedFile pinned;
    UniqueFd now;
    if (std::optional<FileError> error =
            openPinnedFile(file.nativePath, FileIdentity{}, pinned, nullptr, now))
        return fileDone(file.path, error);
    // An empty identity opens by path; a different identity or checksum from the first reading
    // means the file changed.
    if (identityOf(pinned.info) != identity || checksumOf(now.get()) != first->readChecksum)
        return alone();
    PinnedFile placed;
    UniqueFd replacement;
    // The first name's new file must still be where it was placed, with the same checksum; a
    // truthy error from openPinnedFile sends it alone too.
    if (openPinnedFile(first->path, first->placed, placed, nullptr, replacement) ||
        placed.folder->identity() != first->folder || placed.name != first->name ||
        checksumOf(replacement.get()) != first->placedChecksum)
        return alone();
    return fileDone(file.path, writer_.beginOtherName(pinned, pinned.info, first->readChecksum,
                                                      replacement.get(), first->placedChecksum,
                                                      {file.path.toStdString(), 0, true}));
}

void ReplaceRun::committed(const FileRewriter::Committed& file) {
    // Recorded by identity so that later names of the same file find the first name through
    // reached().first.
    work_.reached().placed(file.replaced, file.placed, file.checksum);
}

} // namespace korvalin
