#pragma once

#include "LineEnding.h"
#include "RuleSettings.h"

#include <memory>

namespace korvalin {

template <class Src> struct RuleParts;

// One rule made ready once for all files of a run (or of a preview): the settings, with the
// proximity condition as proximityApplies decides it, and the options of how an occurrence may
// be written; and, for each encoding and line ending
// that a file of the run needs, the typed texts with their line breaks adapted, the encoded
// replacement and the built matchers, each made the first time a file needs it. Copies share
// what is made. One instance may be used from several threads at once: what is made is made
// under a lock, once, and only read afterwards.
class PreparedRule {
public:
    explicit PreparedRule(const RuleSettings& settings, MatchOptions options = {});

    const RuleSettings& settings() const;
    MatchOptions options() const;

    // Whether a typed text holds a line break: only then does a file's line ending matter.
    bool lineBreakTyped() const;

    // Whether the rule gives the same bytes whatever the file's encoding, so that a file need
    // not be read through to tell UTF-8 from Windows-1252.
    bool sameInEveryEncoding() const;

    // What the rule needs for a page read through the source Src (CharSource.h) whose line
    // ending is `ending`; made on first use. RuleParts.h is the engine's own.
    template <class Src> const RuleParts<Src>& parts(LineEnding ending) const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace korvalin
