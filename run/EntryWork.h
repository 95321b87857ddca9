#pragma once

#include "EntryWalk.h"
#include "FileReader.h"
#include "engine/ApplyRule.h"
#include "engine/RuleTypes.h"

#include <QString>

#include <optional>
#include <string_view>

namespace korvalin {

// The rule a run applies to each file; a seam for tests.
using RuleFunction = RuleOutcome (*)(PageSource&, const RuleSettings&, OutputSink*,
                                     ReplacementListener*);

// One checked entry's work, the same for the replace run and its preview: the rule with the
// settings of the moment, reading the file, applying the rule and, when it changed, checking
// that the file stayed as it was read. Every failure, running out of memory included, is the
// outcome's error; then whatever the sink received must be thrown away.
class EntryWork {
public:
    explicit EntryWork(RuleFunction rule = &applyRule);

    // The texts and the case rule of a run, read once at its start.
    void begin(const QString& search, const QString& replacement, CaseRule caseRule);

    // Streams the entry's file through the reader's window and applies the rule with
    // `rule`'s settings. The new content goes to `sink`; with no sink nothing is built and only
    // the outcome is worked out.
    RuleOutcome apply(const ListedFile& file, const EntryRule& rule, OutputSink* sink,
                      ReplacementListener* listener = nullptr);

    // The same with the whole file read at once (a large one mapped), for a caller that needs
    // its bytes afterwards: fileBytes() shows them until the next apply.
    RuleOutcome applyToWhole(const ListedFile& file, const EntryRule& rule,
                             ReplacementListener* listener);
    std::string_view fileBytes() const { return bytes_; }

    const RuleSettings& settings() const { return settings_; }

private:
    RuleOutcome work(const ListedFile& file, const EntryRule& rule, bool whole, OutputSink* sink,
                     ReplacementListener* listener);
    void takeRule(const EntryRule& rule);

    RuleFunction rule_;
    FileReader reader_;
    RuleSettings settings_;
    QString nearTextSeen_;
    std::string_view bytes_;
    std::optional<MemoryPageSource> whole_;
};

} // namespace korvalin
