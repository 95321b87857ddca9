#include "EntryWork.h"

#include <QFile>

#include <new>

namespace korvalin {

namespace {

PageText pageText(const QString& text) {
    return text.toStdU32String();
}

} // namespace

EntryWork::EntryWork(RuleFunction rule) : rule_(rule) {}

void EntryWork::begin(const QString& search, const QString& replacement, CaseRule caseRule) {
    settings_ = RuleSettings{};
    settings_.search = pageText(search);
    settings_.replacement = pageText(replacement);
    settings_.caseRule = caseRule;
    nearTextSeen_.clear();
}

void EntryWork::takeRule(const EntryRule& rule) {
    settings_.mode = rule.mode;
    settings_.radius = rule.mode == ReplaceMode::TextAndHtml ? rule.radius : 0;
    // The proximity text rarely changes; it is converted only when it does.
    if (rule.nearText != nearTextSeen_) {
        settings_.nearText = pageText(rule.nearText);
        nearTextSeen_ = rule.nearText;
    }
}

RuleOutcome EntryWork::apply(const QString& path, const EntryRule& rule, OutputSink* sink,
                             ReplacementListener* listener) {
    bytes_ = {};
    try {
        takeRule(rule);
        RuleOutcome outcome;
        outcome.error = reader_.read(QFile::encodeName(path).toStdString(), bytes_);
        if (outcome.error)
            return outcome;
        outcome = rule_(bytes_, settings_, sink, listener);
        if (!outcome.error) {
            // Bytes that changed while the rule read them must not become the new content.
            if (std::optional<FileError> changed = reader_.checkIntact()) {
                outcome.changed = false;
                outcome.error = std::move(changed);
            }
        }
        return outcome;
    } catch (const std::bad_alloc&) {
        RuleOutcome outcome;
        outcome.error = outOfMemory();
        return outcome;
    }
}

} // namespace korvalin
