#pragma once

#include "EntryWork.h"
#include "RunRequest.h"

// The searches of a preview beside the run's rule, each as a rule the per-entry work applies (a
// RuleFunction): they count, and tell a listener where, but never write.
namespace korvalin::searches {

// The request of a search for the search text alone: anywhere, none replaced, no proximity.
RunRequest searchTextAlone(const RunRequest& request);

// The search text's occurrences anywhere in a page (with `searchTextAlone`'s request), none in a
// file that is no text (a NUL among its first bytes).
RuleOutcome searchText(PageSource& page, const PreparedRule& rule, OutputSink*,
                       ReplacementListener* listener, OccurrenceFilter*);
// The occurrences the page writes with character references, which the rule does not take.
RuleOutcome writtenAsReferences(PageSource& page, const PreparedRule& rule, OutputSink*,
                                ReplacementListener* listener, OccurrenceFilter*);
// The occurrences a tag splits, which the rule does not take.
RuleOutcome splitByTags(PageSource& page, const PreparedRule& rule, OutputSink*,
                        ReplacementListener* listener, OccurrenceFilter*);

} // namespace korvalin::searches
