#pragma once

#include <cstddef>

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

} // namespace korvalin

// The searches that read references, for the callers that look for them here.
#include "PageFindings.h" // IWYU pragma: export
