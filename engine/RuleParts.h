#pragma once

// What a prepared rule (PreparedRule.h) holds for pages of one encoding and line ending: the
// engine's own, for ApplyRule and the searches beside it.

#include "CharSource.h"
#include "FileError.h"
#include "LineEnding.h"
#include "PageEncoding.h"
#include "PlainRule.h"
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

    RuleParts(const RuleSettings& settings, LineEnding ending);

    const TextMatcher<Src>* nearOrNull() const { return near ? &*near : nullptr; }

    // The plain rule's texts.
    rules::PlainTexts<Src> plainTexts() const {
        return {search,
                reinterpret_cast<const Unit*>(replacementBytes.data()),
                replacementBytes.size(),
                replacementChars,
                nearOrNull(),
                radius};
    }

    // How far the rule reads around its position.
    rules::Reach reach() const {
        if (!plain)
            return {8, search.maxUnits() + 8};
        return rules::plainReach(plainTexts());
    }

    PageText searchText; // the typed texts with the page's line breaks
    std::string replacementBytes;
    std::optional<FileError> replacementError; // the encoding cannot hold the replacement
    std::size_t replacementChars = 0;
    TextMatcher<Src> search;
    std::optional<TextMatcher<Src>> near; // none: no proximity condition or an empty text
    bool plain;                           // Text+HTML
    std::size_t radius;                   // 0: no proximity condition
};

} // namespace korvalin
