#pragma once

#include "PageText.h"
#include "RuleTypes.h"

#include <cstddef>

namespace korvalin {

// One rule as the replace run applies it to one file. The texts are as typed; their line
// breaks are adapted to each file.
struct RuleSettings {
    ReplaceMode mode = ReplaceMode::TextAndHtml;
    PageText search, replacement, nearText;
    CaseRule caseRule = CaseRule::IgnoreCase;
    int radius = 0; // Text+HTML only; 0 when the proximity condition is off
};

// How an occurrence may be written in the page besides as typed; both off at first.
struct MatchOptions {
    // A character written as a character reference (CharacterReferences.h: named, decimal,
    // hexadecimal) matches the character it stands for, and the whole reference is replaced. A
    // character of the replacement that the page's encoding cannot hold is written as "&#N;".
    bool references = false;
    // A run of white space typed in the search text matches any run of white space in the page
    // (blanks, tabs, LF, CR; with references also those written as references), as a browser
    // reads it: in Text mode and in Text+HTML mode, which knows no tags and so takes it
    // anywhere. The HTML mode matches the tags as they are written.
    bool whiteSpace = false;
};

// The most bytes of white space that count as one run; a longer run matches nothing, so that an
// occurrence stays within a bounded window.
inline constexpr std::size_t kLongestWhiteSpaceRun = 1024;

// The proximity condition as the user chose it, whatever the mode.
struct ProximityChoice {
    bool checked = false;
    int radius = 0;
    PageText text;
};

// Whether the proximity condition holds in `mode` with `radius`: in Text+HTML mode alone, with a
// radius above 0. Then its text counts even when it is empty (it stands in every window that
// holds a character).
constexpr bool proximityApplies(ReplaceMode mode, int radius) {
    return mode == ReplaceMode::TextAndHtml && radius > 0;
}

// The rule of a run, made in this one place: the proximity condition only where
// proximityApplies, otherwise radius 0 and no proximity text.
RuleSettings ruleSettingsFor(ReplaceMode mode, PageText search, PageText replacement,
                             CaseRule caseRule, const ProximityChoice& proximity);

} // namespace korvalin
