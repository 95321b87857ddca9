#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvalin {

// Whether the bytes are strictly valid UTF-8 (no overlong forms, surrogates or values beyond
// U+10FFFF); pure ASCII is. The program's one check of UTF-8, for file names as for pages: fast
// for short and long inputs alike, a block of 16 or 32 bytes at a time where the processor can.
bool isUtf8(std::string_view bytes);

// The length of the strictly valid UTF-8 sequence that begins at t[0] (1 for ASCII), or 0 when
// none does: a continuation byte, a byte that never leads, an overlong form, a surrogate, a
// value beyond U+10FFFF, or a sequence cut off before `available` bytes. Reads no further than
// the sequence, nor beyond `available`.
inline std::size_t utf8SequenceAt(const unsigned char* t, std::size_t available) {
    const unsigned lead = t[0];
    if (lead < 0x80)
        return 1;
    std::size_t length;
    unsigned low = 0x80, high = 0xBF; // the second byte's range
    if (lead < 0xC2) {
        return 0;
    } else if (lead < 0xE0) {
        length = 2;
    } else if (lead < 0xF0) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead < 0xF5) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    if (available < length || t[1] < low || t[1] > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((t[k] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// The character of a valid sequence of `length` bytes at t.
inline char32_t utf8Decode(const unsigned char* t, std::size_t length) {
    switch (length) {
    case 1:
        return t[0];
    case 2:
        return (char32_t(t[0] & 0x1F) << 6) | (t[1] & 0x3F);
    case 3:
        return (char32_t(t[0] & 0x0F) << 12) | (char32_t(t[1] & 0x3F) << 6) | (t[2] & 0x3F);
    default:
        return (char32_t(t[0] & 0x07) << 18) | (char32_t(t[1] & 0x3F) << 12) |
               (char32_t(t[2] & 0x3F) << 6) | (t[3] & 0x3F);
    }
}

// The character that a stray byte of a UTF-8 page stands for: U+DC80 to U+DCFF, a lone
// surrogate, which no text of characters holds.
constexpr char32_t strayChar(unsigned char byte) {
    return 0xDC00 + byte;
}

// What bytes hold as UTF-8: valid sequences of two to four bytes, and stray bytes, which lie in
// no valid sequence (each one is a character of its own that matches nothing).
struct Utf8Tally {
    std::uint64_t sequences = 0;
    std::uint64_t strays = 0;
};

// Adds up what `bytes` hold, from a character's start: all of them when `last` (they end the
// page), otherwise up to a sequence that may go on beyond them. Returns the bytes tallied, a
// character's start.
std::size_t tallyUtf8(std::string_view bytes, bool last, Utf8Tally& tally);

} // namespace korvalin
