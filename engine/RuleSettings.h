#pragma once

#include "PageText.h"
#include "RuleTypes.h"

namespace korvalin {

// One rule as the replace run applies it to one file. The texts are as typed; their line
// breaks are adapted to each file.
struct RuleSettings {
    ReplaceMode mode = ReplaceMode::TextAndHtml;
    PageText search, replacement, nearText;
    CaseRule caseRule = CaseRule::IgnoreCase;
    int radius = 0; // Text+HTML only; 0 when the proximity condition is off
};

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
