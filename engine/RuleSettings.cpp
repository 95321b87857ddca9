/*
 * Builds a run's RuleSettings. The proximity radius and text are kept only when the box is checked
 * and proximityApplies holds; otherwise the radius stays 0 and the near text empty.
 */
#include "RuleSettings.h"

#include <utility>

namespace korvalin {

RuleSettings ruleSettingsFor(ReplaceMode mode, PageText search, PageText replacement,
                             CaseRule caseRule, const ProximityChoice& proximity) {
    RuleSettings settings{mode, std::move(search), std::move(replacement), {}, caseRule, 0};
    if (proximity.checked && proximityApplies(mode, proximity.radius)) {
        settings.radius = proximity.radius;
        settings.nearText = proximity.text;
    }
    return settings;
}

} // namespace korvalin
