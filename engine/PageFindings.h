#pragma once

// The searches beside the rule, for the preview: the search text read in a page as a visitor
// reads it (ReadingMatcher.h), where the page writes it in a way that the rule does not take.

#include "ApplyRule.h"
#include "FileError.h"
#include "PageEncoding.h"
#include "PageSource.h"
#include "PreparedRule.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvalin {

// occurrences: what the search found. error: a page that cannot be read, or one in UTF-16 or
// UTF-32. encoding and strayBytes: how the page was read, as in RuleOutcome.
struct FindingOutcome {
    std::size_t occurrences = 0;
    std::optional<FileError> error;
    std::optional<PageEncoding> encoding;
    std::uint64_t strayBytes = 0;
};
using ReferenceOutcome = FindingOutcome;

// The occurrences of the search text that a page writes with character references, as in
// "M&uuml;ller &amp; S&ouml;hne" for "Müller & Söhne": stretches that spell the search text once
// their references are read (under the case rule, in the page's own encoding; with the rule's
// white space option, as it reads white space) and that hold at least one reference. They lie
// where the mode replaces (the text parts, the tag parts or anywhere) and are taken leftmost
// first and without overlapping, as the rule takes the occurrences it replaces. The replacement
// and the proximity condition play no part. The listener hears of each through replaced(), with
// its byte offset and length. A page without a reference to a character of the search text is
// read only once, and fast. `told`: the page's encoding as the rule told it (RuleOutcome), so
// that the page is not read through once more to tell it.
FindingOutcome findWrittenAsReferences(PageSource& page, const PreparedRule& rule,
                                       ReplacementListener* listener = nullptr,
                                       std::optional<EncodingFinding> told = std::nullopt);
FindingOutcome findWrittenAsReferences(PageSource& page, const RuleSettings& settings,
                                       ReplacementListener* listener = nullptr);
FindingOutcome findWrittenAsReferences(std::string_view bytes, const RuleSettings& settings,
                                       ReplacementListener* listener = nullptr);

// The near misses: the occurrences of the search text that a tag splits, as
// "Tervanox <b>GmbH</b>" for "Tervanox GmbH". The text parts are read one after another as the
// markup rule cuts them, a tag between two of them skipped; an occurrence that takes in such a
// tag counts (one that does not lies in one part, where the rule finds it). Comparison operators
// and touching tags that the markup rule protects inside a text part end the reading there, as
// they end an occurrence of the rule; a tag ends a run of white space. Taken leftmost first and
// without overlapping, under the case rule and the rule's options, in the Text mode and the
// Text+HTML mode (whose occurrences a tag splits just the same); the HTML mode searches inside
// the tags, where no tag stands, and finds none. The listener hears of each through replaced(),
// from the first piece's first byte to the last piece's last.
FindingOutcome findSplitByTags(PageSource& page, const PreparedRule& rule,
                               ReplacementListener* listener = nullptr,
                               std::optional<EncodingFinding> told = std::nullopt);
FindingOutcome findSplitByTags(std::string_view bytes, const PreparedRule& rule,
                               ReplacementListener* listener = nullptr);

} // namespace korvalin
