#include "EntryWork.h"

#include "disk/FileRewriter.h"
#include "disk/PinnedFile.h"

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

RuleOutcome EntryWork::apply(const ListedFile& file, const EntryRule& rule, FileRewriter* rewriter,
                             ReplacementListener* listener) {
    return work(file, rule, rewriter, listener, nullptr);
}

RuleOutcome
EntryWork::applyAndRead(const ListedFile& file, const EntryRule& rule,
                        ReplacementListener* listener,
                        const std::function<std::optional<FileError>(PageSource&)>& then) {
    return work(file, rule, nullptr, listener, &then);
}

RuleOutcome EntryWork::work(const ListedFile& file, const EntryRule& rule, FileRewriter* rewriter,
                            ReplacementListener* listener,
                            const std::function<std::optional<FileError>(PageSource&)>* then) {
    RuleOutcome outcome;
    try {
        takeRule(rule);
        PinnedFile pinned;
        PageSource* page = nullptr;
        // Found through its folder's handle, so that everything after happens to this file.
        if (const std::optional<ReadyFile> ready = ahead_.take(file))
            outcome.error = reader_.open(*ready, pinned, page);
        else
            outcome.error = reader_.open(file.nativePath, file.identity, &folders_, pinned, page);
        if (!outcome.error) {
            if (rewriter)
                rewriter->begin(pinned, reader_.fd(), reader_.asOpened());
            // Streamed through the reader's one buffer: no file, however large, is held whole.
            outcome = rule_(*page, settings_, rewriter, listener);
            // New content made from a file that someone else changed meanwhile is not kept.
            if (!outcome.error && outcome.changed) {
                if ((outcome.error = reader_.checkIntact()))
                    outcome.changed = false;
            }
            if (!outcome.error && then)
                outcome.error = (*then)(*page);
        }
        // The new content joins the rewriter's batch while its source is still open.
        if (rewriter && !outcome.error && outcome.changed)
            outcome.error = rewriter->finish();
    } catch (const std::bad_alloc&) {
        outcome = RuleOutcome{};
        outcome.error = outOfMemory();
    }
    if (outcome.error)
        outcome.changed = false;
    if (rewriter && !outcome.changed)
        rewriter->discard(); // it may have received the whole, identical text
    reader_.release();
    return outcome;
}

} // namespace korvalin
