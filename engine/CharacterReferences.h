#pragma once

#include "ApplyRule.h"
#include "FileError.h"
#include "PageSource.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace korvalin {

// The most bytes a character reference read here takes, "&" and ";" included (a number may
// have leading zeros).
inline constexpr std::size_t kMaxReferenceBytes = 32;

// A character reference at a "&": a named one of HTML 4 (and &apos;), a decimal ("&#228;") or a
// hexadecimal one ("&#xE4;"), each ended by ";". It stands for the character a visitor reads:
// &nbsp; and &#160; for a blank, the numbers 128 to 159 for the Windows-1252 characters browsers
// show for them, a number that is no character for U+FFFD.
struct ReferenceRead {
    std::size_t length = 0; // 0: no reference begins here
    char32_t character = 0;
    bool cut = false; // the bytes end before it can be told
};

// Reads the reference that begins at t[0], which is "&"; reads no further than `available`
// bytes, nor than kMaxReferenceBytes.
ReferenceRead readReference(const unsigned char* t, std::size_t available);

// The occurrences of the search text that a page writes with character references, as in
// "M&uuml;ller &amp; S&ouml;hne" for "Müller & Söhne": stretches that spell the search text once
// their references are read (under the case rule, in the page's own encoding) and that hold at
// least one reference. They lie where the mode replaces (the text parts, the tag parts or
// anywhere) and are taken leftmost first and without overlapping, as the rule takes the
// occurrences it replaces. The replacement and the proximity condition play no part.
struct ReferenceOutcome {
    std::size_t occurrences = 0;
    std::optional<FileError> error; // a page that cannot be read, or one in UTF-16 or UTF-32
};

// For a page read through a window; the listener hears of each stretch, with its byte offset and
// length. A page without a reference to a character of the search text is read only once, and
// fast.
ReferenceOutcome findWrittenAsReferences(PageSource& page, const RuleSettings& settings,
                                         ReplacementListener* listener = nullptr);
ReferenceOutcome findWrittenAsReferences(std::string_view bytes, const RuleSettings& settings,
                                         ReplacementListener* listener = nullptr);

} // namespace korvalin
