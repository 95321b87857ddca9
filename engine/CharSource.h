#pragma once

#include "CaseFolding.h"
#include "PageCodec.h"
#include "Simd.h"
#include "Utf8.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// How the rules read characters out of a page held as units: UTF-32 code units (one per
// character, for the rule tests), Windows-1252 bytes (one per character), UTF-8 bytes (one to
// four per character) of a valid page, and of a page with stray bytes. The rules are written
// once over these sources, so the same code serves the typed texts of the window and the file's
// own bytes. Every source offers, for units t that are readable below `end`:
//     encode(c, out), variants(folded, out)   the typed texts in the source's units
//     readFolded(t, pos, end)                 the folded character at pos; pos moves past it
//     readChar(t, pos, end)                   the same unfolded (the byte sources)
//     charLength(t, pos)                      units of the character at pos (not a stray byte)
//     countChars(t, from, to)                 characters in [from, to), both character starts
//     advanceChars(t, pos, limit, count)      `count` characters on from pos, at most to limit
//     charStart(t, pos, floor, end)           the start of the character that holds pos, given
//                                             that floor <= pos is a character's start
namespace korvalin::source {

// Where every unit is a character.
template <class U> struct OneUnitPerChar {
    using Unit = U;
    static constexpr std::size_t kMaxCharUnits = 1;

    static std::size_t charLength(const Unit*, std::size_t) { return 1; }
    static std::size_t countChars(const Unit*, std::size_t from, std::size_t to) {
        return to - from;
    }
    static std::size_t advanceChars(const Unit*, std::size_t pos, std::size_t limit,
                                    std::size_t count) {
        return limit - pos < count ? limit : pos + count;
    }
    static std::size_t charStart(const Unit*, std::size_t pos, std::size_t, std::size_t) {
        return pos;
    }
};

struct Utf32 : OneUnitPerChar<char32_t> {
    static bool encode(char32_t c, std::basic_string<Unit>& out) {
        out += c;
        return true;
    }
    static char32_t readFolded(const Unit* t, std::size_t& pos, std::size_t) {
        return foldCase(t[pos++]);
    }
    // Every character whose folding is `folded`, in the source's units (none when the source
    // cannot hold one).
    static void variants(char32_t folded, std::vector<std::basic_string<Unit>>& out);
};

struct Windows1252 : OneUnitPerChar<unsigned char> {
    static bool encode(char32_t c, std::basic_string<Unit>& out) {
        const auto byte = windows1252Byte(c);
        if (!byte)
            return false;
        out += *byte;
        return true;
    }
    static char32_t readFolded(const Unit* t, std::size_t& pos, std::size_t) {
        return foldTable()[t[pos++]];
    }
    static char32_t readChar(const Unit* t, std::size_t& pos, std::size_t) {
        return windows1252Char(t[pos++]);
    }
    static void variants(char32_t folded, std::vector<std::basic_string<Unit>>& out);

    // Byte -> folded character.
    static const std::array<char32_t, 256>& foldTable();
};

// Valid UTF-8: characters begin at every byte that is not a continuation byte (10xxxxxx).
struct Utf8 {
    using Unit = unsigned char;
    static constexpr std::size_t kMaxCharUnits = 4;

    static bool encode(char32_t c, std::basic_string<Unit>& out) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        std::string bytes;
        appendUtf8(bytes, c);
        out.append(bytes.begin(), bytes.end());
        return true;
    }
    static char32_t readFolded(const Unit* t, std::size_t& pos, std::size_t) {
        const char32_t lead = t[pos];
        if (lead < 0x80) {
            ++pos;
            return lead - U'A' < 26u ? lead + 32 : lead;
        }
        const std::size_t length = charLength(t, pos);
        const char32_t c = utf8Decode(t + pos, length);
        pos += length;
        return foldCaseBeyondAscii(c);
    }
    static char32_t readChar(const Unit* t, std::size_t& pos, std::size_t) {
        const std::size_t length = charLength(t, pos);
        const char32_t c = utf8Decode(t + pos, length);
        pos += length;
        return c;
    }
    static std::size_t charLength(const Unit* t, std::size_t pos) {
        const Unit lead = t[pos];
        return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    static std::size_t countChars(const Unit* t, std::size_t from, std::size_t to) {
        std::size_t count = 0;
#if defined(__SSE2__)
        if (simdLevel() != SimdLevel::Plain)
            countBlocks(t, from, to, count);
#endif
        for (; from < to; ++from)
            count += (t[from] & 0xC0) != 0x80;
        return count;
    }
    static std::size_t advanceChars(const Unit* t, std::size_t pos, std::size_t limit,
                                    std::size_t count) {
        for (; count > 0 && pos < limit; --count)
            pos += charLength(t, pos);
        return pos < limit ? pos : limit;
    }
    static std::size_t charStart(const Unit* t, std::size_t pos, std::size_t floor, std::size_t) {
        while (pos > floor && (t[pos] & 0xC0) == 0x80)
            --pos;
        return pos;
    }
    static void variants(char32_t folded, std::vector<std::basic_string<Unit>>& out);

private:
#if defined(__SSE2__)
    // Counts on over whole blocks of 16 bytes from `from`, moving it on.
    static void countBlocks(const Unit* t, std::size_t& from, std::size_t to, std::size_t& count) {
        // Signed compare: continuation bytes 0x80..0xBF are the values -128..-65. Each lane
        // counts up to 255 blocks, then the lanes are summed.
        const __m128i continuation = _mm_set1_epi8(static_cast<char>(0xBF));
        const __m128i zero = _mm_setzero_si128();
        while (to - from >= 16) {
            const std::size_t blocks = std::min<std::size_t>((to - from) / 16, 255);
            __m128i lanes = zero;
            for (std::size_t i = 0; i < blocks; ++i, from += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + from));
                lanes = _mm_sub_epi8(lanes, _mm_cmpgt_epi8(v, continuation));
            }
            const __m128i sums = _mm_sad_epu8(lanes, zero);
            count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                     static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
        }
    }
#endif
};

// UTF-8 with stray bytes: a byte that lies in no valid sequence is a character of its own, read
// as strayChar(byte), which no typed text holds (Utf8::encode refuses surrogates), so it matches
// nothing and no occurrence reaches across it. Every character is told by reading from a
// character's start, so positions handed in must be such starts; charStart finds one.
struct Utf8WithStrays : Utf8 {
    static char32_t readFolded(const Unit* t, std::size_t& pos, std::size_t end) {
        const char32_t lead = t[pos];
        if (lead < 0x80) {
            ++pos;
            return lead - U'A' < 26u ? lead + 32 : lead;
        }
        const std::size_t length = utf8SequenceAt(t + pos, end - pos);
        if (length == 0)
            return strayChar(t[pos++]);
        const char32_t c = utf8Decode(t + pos, length);
        pos += length;
        return foldCaseBeyondAscii(c);
    }
    static char32_t readChar(const Unit* t, std::size_t& pos, std::size_t end) {
        const std::size_t length = utf8SequenceAt(t + pos, end - pos);
        if (length == 0)
            return strayChar(t[pos++]);
        const char32_t c = utf8Decode(t + pos, length);
        pos += length;
        return c;
    }
    static std::size_t countChars(const Unit* t, std::size_t from, std::size_t to) {
        std::size_t count = 0;
        for (; from < to; ++count)
            from += std::max<std::size_t>(1, utf8SequenceAt(t + from, to - from));
        return count;
    }
    static std::size_t advanceChars(const Unit* t, std::size_t pos, std::size_t limit,
                                    std::size_t count) {
        for (; count > 0 && pos < limit; --count)
            pos += std::max<std::size_t>(1, utf8SequenceAt(t + pos, limit - pos));
        return pos < limit ? pos : limit;
    }
    // A continuation byte is a character of its own unless a valid sequence that begins at
    // most three bytes before it holds it.
    static std::size_t charStart(const Unit* t, std::size_t pos, std::size_t floor,
                                 std::size_t end) {
        for (std::size_t back = 1; back <= 3 && (t[pos - back + 1] & 0xC0) == 0x80; ++back) {
            if (pos - floor < back)
                break;
            if ((t[pos - back] & 0xC0) != 0x80)
                return utf8SequenceAt(t + pos - back, end - (pos - back)) > back ? pos - back : pos;
        }
        return pos;
    }
};

// Char index of growing unit positions, counted on from the last one asked for.
template <class Src> class CharCounter {
public:
    std::size_t at(const typename Src::Unit* t, std::size_t pos) {
        chars_ += Src::countChars(t, pos_, pos);
        pos_ = pos;
        return chars_;
    }
    // Counts on to pos, unless the counter is there already.
    void moveTo(const typename Src::Unit* t, std::size_t pos) {
        if (pos > pos_)
            at(t, pos);
    }

private:
    std::size_t pos_ = 0;
    std::size_t chars_ = 0;
};

} // namespace korvalin::source
