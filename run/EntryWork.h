#pragma once

#include "EntryWalk.h"
#include "disk/FileReader.h"
#include "ReadAhead.h"
#include "RunRequest.h"
#include "engine/ApplyRule.h"
#include "engine/RuleTypes.h"

#include <functional>
#include <optional>

namespace korvalin {

class FileRewriter;

// The rule a run applies to each file; a seam for tests.
using RuleFunction = RuleOutcome (*)(PageSource&, const RuleSettings&, OutputSink*,
                                     ReplacementListener*);

// One checked entry's work, the same for the replace run and its preview: the rule with the
// settings of the moment, finding the file the entry's path leads to (it must be the one the
// fill listed), reading it, applying the rule and, when it changed, checking that the file
// stayed as it was read. Every failure, running out of memory included, is the outcome's
// error; then whatever the rewriter received is thrown away.
class EntryWork {
public:
    explicit EntryWork(RuleFunction rule = &applyRule);

    // The texts and the case rule of a run, taken once at its start.
    void begin(const RunRequest& request);

    // Streams the entry's file through the reader's window and applies the rule with `rule`'s
    // settings. The new content goes to `rewriter`, which begins the file once it is open and,
    // when the file changed, finishes it (it then waits in the rewriter's batch); with no
    // rewriter nothing is built and only the outcome is worked out.
    RuleOutcome apply(const ListedFile& file, const EntryRule& rule, FileRewriter* rewriter,
                      ReplacementListener* listener = nullptr);

    // The same, and then `then` gets the file (still open, as the rule read it) before it is
    // closed: a caller that needs to read it once more, as the preview's context does.
    RuleOutcome applyAndRead(const ListedFile& file, const EntryRule& rule,
                             ReplacementListener* listener,
                             const std::function<std::optional<FileError>(PageSource&)>& then);

    const RuleSettings& settings() const { return settings_; }

    // Where a walk asks for the next files, so that they are read while this one is worked on.
    ReadAhead* readAhead() { return &ahead_; }

private:
    RuleOutcome work(const ListedFile& file, const EntryRule& rule, FileRewriter* rewriter,
                     ReplacementListener* listener,
                     const std::function<std::optional<FileError>(PageSource&)>* then);
    void takeRule(const EntryRule& rule);

    RuleFunction rule_;
    FolderCache folders_;
    ReadAhead ahead_;
    FileReader reader_;
    RuleSettings settings_;
};

} // namespace korvalin
