#pragma once

// What a prepared rule (PreparedRule.h) holds for pages of one encoding and line ending: the
// engine's own, for ApplyRule and the searches beside it.

#include "CharSource.h"
#include "FileError.h"
#include "LineEnding.h"
#include "PageEncoding.h"
#include "PlainRule.h"
#include "PreparedRule.h"
#include "ReadingMatcher.h"
#include "RuleSettings.h"
#include "TextMatcher.h"

#include <cstddef>
#include <optional>
#include <string>

namespace korvalin {

// The encoding whose bytes a source reads.
template <class Src> constexpr PageEncoding encodingOf() {
    return std::is_same_v<Src, source::Windows1252> ? PageEncoding::Windows1252
                                                    : PageEncoding::Utf8;
}

template <class Src> struct RuleParts {
    using Unit = typename Src::Unit;

    RuleParts(const RuleSettings& settings, MatchOptions options, LineEnding ending);

    const TextMatcher<Src>* nearOrNull() const { return near ? &*near : nullptr; }

    // The plain rule's texts, with the search text matched by `matcher`.
    template <class Matcher>
    rules::PlainTexts<Src, Matcher> plainTexts(const Matcher& matcher) const {
        return {matcher,
                reinterpret_cast<const Unit*>(replacementBytes.data()),
                replacementBytes.size(),
                replacementChars,
                nearOrNull(),
                radius};
    }

    // How far the rule reads around its position.
    rules::Reach reach() const {
        if (reading)
            return reachOf(*reading);
        return reachOf(search);
    }

    template <class Matcher> rules::Reach reachOf(const Matcher& matcher) const {
        if (!plain)
            return {matcher.lookAhead() + 8, matcher.maxUnits() + 8};
        return rules::plainReach(plainTexts(matcher));
    }

    PageText searchText; // the typed texts with the page's line breaks
    std::string replacementBytes;
    std::optional<FileError> replacementError; // the encoding cannot hold the replacement
    std::size_t replacementChars = 0;          // of the replacement as the page holds it
    TextMatcher<Src> search;
    // The search text as a visitor reads the page, where the options ask for it in this mode.
    std::optional<ReadingMatcher<Src>> reading;
    std::optional<TextMatcher<Src>> near; // none: no proximity condition or an empty text
    // For the preview's look at what a run would not take: the search text as the options read
    // it (for occurrences a tag splits), and the same written with character references. Made
    // once here, not for every page.
    std::optional<ReadingMatcher<Src>> asOptionsRead;
    std::optional<ReadingMatcher<Src>> withReferences;
    bool plain;                           // Text+HTML
    std::size_t radius;                   // 0: no proximity condition
};

// What a pass of a prepared rule over a page finds out first: the page's failure (one in UTF-16
// or UTF-32 fails in any case), whether there is anything to look for (a known mode, a search
// text and a page that is not empty), and the line ending the typed texts take.
struct PageStart {
    std::optional<FileError> error;
    bool searched = false;
    LineEnding ending = LineEnding::Lf;
};
PageStart startOn(PageSource& source, const PreparedRule& rule);

// The options as they hold in `mode`: white space as a browser reads it only between tags, and
// anywhere in the Text+HTML mode, which knows no tags.
inline MatchOptions optionsIn(ReplaceMode mode, MatchOptions options) {
    options.whiteSpace = options.whiteSpace && mode != ReplaceMode::Html;
    return options;
}

} // namespace korvalin
