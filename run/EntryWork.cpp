#include "EntryWork.h"

#include <new>

namespace korvalin {

EntryWork::EntryWork(RuleFunction rule) : rule_(rule) {}

void EntryWork::begin(const RunRequest& request) {
    settings_ = RuleSettings{};
    settings_.search = request.search;
    settings_.replacement = request.replacement;
    settings_.caseRule = request.caseRule;
}

void EntryWork::takeRule(const EntryRule& rule) {
    settings_.mode = rule.mode;
    settings_.radius = rule.mode == ReplaceMode::TextAndHtml ? rule.radius : 0;
    // The proximity text rarely changes; it is copied only when it does.
    if (rule.nearText != settings_.nearText)
        settings_.nearText = rule.nearText;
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
        const std::string& pathBytes = file.nativePath;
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
