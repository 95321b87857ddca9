// A run observer for tests: a list of entries, scripted answers, and a record of what the run
// reported.
#pragma once

#include "run/ReplaceRun.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace korvalin::test {

// A request with these texts, case rule and mode, without the proximity condition.
inline RunRequest requestOf(PageText search, PageText replacement, CaseRule caseRule,
                            ReplaceMode mode) {
    RunRequest request;
    request.rule.search = std::move(search);
    request.rule.replacement = std::move(replacement);
    request.rule.caseRule = caseRule;
    request.rule.mode = mode;
    return request;
}

class RecordingObserver : public RunObserver {
public:
    struct Failure {
        QString path;
        std::string text;
    };

    // Entries top to bottom, all checked unless unchecked by row, each with the file its path
    // led to when it was listed (unknown for a row beyond `identities`).
    QStringList entries;
    std::vector<FileIdentity> identities;
    std::vector<bool> unchecked;
    // The rule's settings besides the texts, for request().
    ReplaceMode mode = ReplaceMode::TextAndHtml;
    int radius = 0;
    QString nearText;
    // Answers to failed files, in order; GoOn when none is left.
    std::deque<RunDecision> answers;
    // Called at every yield with its number (from 1); its answer goes back to the run.
    std::function<RunDecision(int)> onYield;

    int started = -1;
    int finished = -1;
    int yields = 0;
    std::vector<int> progress;
    std::vector<Failure> failures;
    // Whether to wait when another run holds the lock; how often it was asked.
    bool waitForOther = true;
    int waitsAsked = 0;
    QStringList placed; // "number: path" of every file put in place, as told

    RunRequest request(const QString& search, const QString& replacement,
                       CaseRule caseRule = CaseRule::Exact) const {
        return makeRunRequest(search, replacement, caseRule, mode, nearText, radius);
    }

    int entryCount() const override { return static_cast<int>(entries.size()); }
    std::optional<ListedFile> checkedEntry(int row) override {
        if (row < static_cast<int>(unchecked.size()) && unchecked[row])
            return std::nullopt;
        return ListedFile(entries.at(row), row < static_cast<int>(identities.size())
                                               ? identities[row]
                                               : FileIdentity{});
    }
    bool waitForOtherRun() override {
        ++waitsAsked;
        return waitForOther;
    }
    void runStarted(int entryCount) override { started = entryCount; }
    void progressChanged(int value) override { progress.push_back(value); }
    RunDecision fileFailed(const QString& path, const FileError& error) override {
        failures.push_back({path, error.text()});
        if (answers.empty())
            return RunDecision::GoOn;
        const RunDecision answer = answers.front();
        answers.pop_front();
        return answer;
    }
    RunDecision yieldToEvents() override {
        ++yields;
        return onYield ? onYield(yields) : RunDecision::GoOn;
    }
    void runFinished(const RunResult& result) override { finished = result.changedFiles; }
    void filePutInPlace(int number, const QString& path) override {
        placed << QString::number(number) + ": " + path;
    }
};

} // namespace korvalin::test
