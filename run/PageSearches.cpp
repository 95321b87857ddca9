/*
 * Adapters with the shape of a rule function that find occurrences without writing any output,
 * turning page-finding results into a RuleOutcome. searchTextAlone builds a request whose rule
 * replaces the search text with itself, so applying it changes nothing yet counts each hit.
 */
#include "PageSearches.h"

#include "engine/PageFindings.h"

namespace korvalin::searches {

namespace {

// The occurrences found are reported as the outcome's replacements.
RuleOutcome asRuleOutcome(FindingOutcome found) {
    RuleOutcome outcome;
    outcome.replacements = found.occurrences;
    outcome.error = std::move(found.error);
    outcome.encoding = found.encoding;
    outcome.strayBytes = found.strayBytes;
    return outcome;
}

} // namespace

// Only the mode, search, replacement and case rule are set; everything else in the request keeps
// its default.
RunRequest searchTextAlone(const RunRequest& request) {
    RunRequest alone;
    alone.rule.mode = ReplaceMode::TextAndHtml;
    alone.rule.search = request.rule.search;
    alone.rule.replacement = request.rule.search;
    alone.rule.caseRule = request.rule.caseRule;
    return alone;
}

RuleOutcome searchText(PageSource& page, const PreparedRule& rule, OutputSink*,
                       ReplacementListener* listener, OccurrenceFilter*) {
    RuleOutcome outcome;
    std::string_view start;
    if ((outcome.error = page.window(0, kEncodingSample, start)))
        return outcome;
    // A page whose opening sample holds a NUL byte gives an empty outcome with no replacements, as
    // it is not taken for text.
    if (start.substr(0, kEncodingSample).find('\0') != std::string_view::npos)
        return outcome;
    // The sink is null, so applyRule writes nothing.
    return applyRule(page, rule, nullptr, listener);
}

RuleOutcome writtenAsReferences(PageSource& page, const PreparedRule& rule, OutputSink*,
                                ReplacementListener* listener, OccurrenceFilter*) {
    return asRuleOutcome(findWrittenAsReferences(page, rule, listener));
}

RuleOutcome splitByTags(PageSource& page, const PreparedRule& rule, OutputSink*,
                        ReplacementListener* listener, OccurrenceFilter*) {
    return asRuleOutcome(findSplitByTags(page, rule, listener));
}

} // namespace korvalin::searches
