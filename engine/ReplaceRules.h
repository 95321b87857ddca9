#pragma once

#include "PageText.h"
#include "RuleTypes.h"

#include <optional>

namespace korvalin {

// The rules on a page held as characters, for tests and typed texts; the replace run applies
// the same rules to a file's own bytes (applyRule in ApplyRule.h).

// Text+HTML mode: replaces every occurrence of `search` in `text`, in place, left to right.
// With radius > 0 an occurrence is replaced only when `nearText` stands wholly within `radius`
// characters before it (earlier replacements included) or after it; radius 0 = no condition.
// An empty search text replaces nothing.
void ReplacePlain(PageText& text, const PageText& search, const PageText& replacement,
                  CaseRule caseRule, int radius, const PageText& nearText);

// Text mode (only the text parts between tags) and HTML mode (only the tag parts). Other modes,
// an empty page and an empty search text replace nothing.
PageText ReplaceTagsOrText(const PageText& page, const PageText& search,
                           const PageText& replacement, ReplaceMode mode, CaseRule compareMode);

// As ReplacePlain, but leaves `text` alone and gives the new text only when at least one
// occurrence was replaced (which may still leave the text as it was).
std::optional<PageText> replacePlainCopy(const PageText& text, const PageText& search,
                                         const PageText& replacement, CaseRule caseRule, int radius,
                                         const PageText& nearText);

// As ReplaceTagsOrText, but nullopt when no occurrence was replaced.
std::optional<PageText> replaceTagsOrTextCopy(const PageText& page, const PageText& search,
                                              const PageText& replacement, ReplaceMode mode,
                                              CaseRule compareMode);

} // namespace korvalin
