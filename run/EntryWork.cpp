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

RuleOutcome EntryWork::apply(const ListedFile& file, const EntryRule& rule, OutputSink* sink,
                             ReplacementListener* listener) {
    return work(file, rule, false, sink, listener);
}

RuleOutcome EntryWork::applyToWhole(const ListedFile& file, const EntryRule& rule,
                                    ReplacementListener* listener) {
    return work(file, rule, true, nullptr, listener);
}

RuleOutcome EntryWork::work(const ListedFile& file, const EntryRule& rule, bool whole,
                            OutputSink* sink, ReplacementListener* listener) {
    bytes_ = {};
    whole_.reset();
    RuleOutcome outcome;
    try {
        takeRule(rule);
        const std::string pathBytes = QFile::encodeName(file.path).toStdString();
        PageSource* page = nullptr;
        if (whole) {
            outcome.error = reader_.read(pathBytes, bytes_);
            if (!outcome.error)
                page = &whole_.emplace(bytes_);
        } else {
            // Streamed through the reader's one buffer: no file, however large, is held whole.
            outcome.error = reader_.open(pathBytes, page);
        }
        if (!outcome.error) {
            outcome = rule_(*page, settings_, sink, listener);
            // New content made from a file that someone else changed meanwhile is not kept.
            if (!outcome.error && outcome.changed) {
                if ((outcome.error = reader_.checkIntact()))
                    outcome.changed = false;
            }
        }
    } catch (const std::bad_alloc&) {
        outcome = RuleOutcome{};
        outcome.error = outOfMemory();
    }
    if (!whole || outcome.error) {
        reader_.release();
        bytes_ = {};
        whole_.reset();
    }
    return outcome;
}

} // namespace korvalin
