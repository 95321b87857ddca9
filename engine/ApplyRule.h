#pragma once

#include "FileError.h"
#include "OutputSink.h"
#include "PageEncoding.h"
#include "PageSource.h"
#include "PageText.h"
#include "PreparedRule.h"
#include "RuleSettings.h"
#include "RuleTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvalin {

// changed: the new content differs from the file's bytes, and the sink (if any) received all
// of it. replacements: the occurrences replaced. error: the file's failure; then changed is
// false and whatever the sink received must be thrown away. encoding: how the page was read,
// whenever the rule told it (its texts are not the same bytes in every encoding), and then
// strayBytes: the bytes of a page read as UTF-8 that belong to no character, kept as they were.
// A caller that needs to know them for every page reads the page once more only where encoding
// is empty.
// occurrences: those the rule took, replaced or left as they were by an OccurrenceFilter.
struct RuleOutcome {
    bool changed = false;
    std::size_t replacements = 0;
    std::size_t occurrences = 0;
    std::optional<FileError> error;
    std::optional<PageEncoding> encoding;
    std::uint64_t strayBytes = 0;
};

// An occurrence the rule takes: its number among them in file order (from 0), where it stands
// in the file's bytes, and how the page writes it.
struct Occurrence {
    std::size_t index = 0;
    std::size_t byteOffset = 0;
    std::size_t byteLength = 0;
    OccurrenceForm form = OccurrenceForm::Plain;

    bool operator==(const Occurrence&) const = default;
};

// Told of what a rule finds, in file order.
class ReplacementListener {
public:
    virtual ~ReplacementListener() = default;
    // Every replaced occurrence (or every finding of a search beside the rule), in the file's
    // bytes.
    virtual void replaced(std::size_t /*byteOffset*/, std::size_t /*byteLength*/) {}
    // Every occurrence the rule takes, and whether it was replaced (false: a filter left it as
    // it is). By default the replaced ones go on to replaced().
    virtual void occurrence(const Occurrence& found, bool wasReplaced) {
        if (wasReplaced)
            replaced(found.byteOffset, found.byteLength);
    }
};

// Chooses, occurrence by occurrence, which the rule replaces (a preview's ticks).
class OccurrenceFilter {
public:
    virtual ~OccurrenceFilter() = default;
    // Whether `found` is replaced; false leaves its bytes as they are. Either way the rule goes
    // on as if it were replaced (the proximity condition reads the replacement before later
    // occurrences), so the occurrences and their numbers are those of the rule without a filter.
    virtual bool replaces(const Occurrence& found) = 0;
};

// Largest piece of output handed to a sink at once.
inline constexpr std::size_t kOutputChunk = 256 * 1024;

// Applies the prepared rule to a file's bytes, with the typed texts' line breaks adapted to the
// file and the texts encoded as the file is (findEncoding in PageEncoding.h). The page is read
// where it lies, never widened or copied whole: the new content goes to `sink` in order, in
// chunks of at most kOutputChunk bytes; nothing is written before the first replacement that
// changes bytes, so a file that stays as it is costs no output. With no sink, only the outcome
// is worked out (a preview). A replacement the file's encoding cannot hold is the file's error as
// soon as a replacement is due, before anything is written; a file in UTF-16 or UTF-32 is an
// error in any case. Running out of memory is the file's error too. The listener hears of every
// occurrence; a filter, if any, chooses those that are replaced (none: the page as it is, all:
// the same as without a filter).
RuleOutcome applyRule(std::string_view fileBytes, const PreparedRule& rule,
                      OutputSink* sink = nullptr, ReplacementListener* listener = nullptr,
                      OccurrenceFilter* filter = nullptr);

// The same for a page read through a window that moves over it (a file of any size), so that
// the page is never held whole. The page may be read through more than once.
RuleOutcome applyRule(PageSource& page, const PreparedRule& rule, OutputSink* sink = nullptr,
                      ReplacementListener* listener = nullptr, OccurrenceFilter* filter = nullptr);

// The same with a rule prepared for this one page: a run prepares its rule once instead.
RuleOutcome applyRule(std::string_view fileBytes, const RuleSettings& settings,
                      OutputSink* sink = nullptr, ReplacementListener* listener = nullptr);
RuleOutcome applyRule(PageSource& page, const RuleSettings& settings, OutputSink* sink = nullptr,
                      ReplacementListener* listener = nullptr);

} // namespace korvalin
