#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvalin {

// Position of the first t[i] in [pos, limit) equal to one of `set` (up to four values), or limit.
std::size_t findAnyOf(const char32_t* t, std::size_t pos, std::size_t limit, const char32_t* set,
                      std::size_t setSize);

// First i in [pos, limit) with t[i] in `first` and t[i + distance] in `last` (up to four values
// each), or limit; t[i + distance] must be readable for every such i.
std::size_t findPair(const char32_t* t, std::size_t pos, std::size_t limit, const char32_t* first,
                     std::size_t firstSize, const char32_t* last, std::size_t lastSize,
                     std::size_t distance);

// Walks through the '<' and '>' of a text in order, sixteen characters at a time.
class BracketCursor {
public:
    BracketCursor(const char32_t* t, std::size_t size) : t_(t), size_(size) {}

    // Position of the next '<' or '>', or size.
    std::size_t next() {
        while (bits_ == 0) {
            if (block_ >= size_)
                return size_;
            bits_ = blockBits(block_);
            base_ = block_;
            block_ += 16;
        }
        const std::size_t pos = base_ + static_cast<std::size_t>(std::countr_zero(bits_));
        bits_ &= bits_ - 1;
        return pos;
    }

private:
    // One bit per character of t[at, at + 16) that is '<' (0x3C) or '>' (0x3E): the only
    // values that give '>' when bit 1 is set.
    std::uint32_t blockBits(std::size_t at) const {
#if defined(__SSE2__)
        if (at + 16 <= size_) {
            const __m128i bit = _mm_set1_epi32(2);
            const __m128i close = _mm_set1_epi32('>');
            std::uint32_t bits = 0;
            for (int i = 0; i < 4; ++i) {
                const __m128i v =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(t_ + at + 4 * i));
                const __m128i hit = _mm_cmpeq_epi32(_mm_or_si128(v, bit), close);
                bits |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(hit)))
                        << (4 * i);
            }
            return bits;
        }
#endif
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 16 && at + i < size_; ++i) {
            if ((t_[at + i] | 2) == U'>')
                bits |= 1u << i;
        }
        return bits;
    }

    const char32_t* t_;
    std::size_t size_;
    std::size_t block_ = 0; // next block to load
    std::size_t base_ = 0;  // start of the block bits_ belongs to
    std::uint32_t bits_ = 0;
};

// Every character whose simple case folding is `folded` (itself included when it is a fold).
std::u32string caseVariants(char32_t folded);

// Finds a non-empty pattern with the prefix function (Knuth-Morris-Pratt), so every search is
// linear in the text it scans. The failure links also report occurrences that overlap an
// earlier one, and while nothing is matched it jumps ahead to the next place where the first
// and the last character fit. When case is ignored the text is folded as it is read, so no
// folded copy is made.
class TextMatcher {
public:
    TextMatcher(std::u32string_view pattern, bool ignoreCase);

    std::size_t size() const { return pattern_.size(); }

    // Feeds t[pos], t[pos + 1], ... below limit into the automaton whose state (the length of
    // the matched prefix) is `state`. Stops just after the last character of an occurrence and
    // returns true, or returns false at limit. Occurrences come in order, overlapping ones too.
    bool next(const char32_t* t, std::size_t& pos, std::size_t limit, std::size_t& state) const {
        return ignoreCase_ ? nextImpl<true>(t, pos, limit, state)
                           : nextImpl<false>(t, pos, limit, state);
    }

    // Start of the first occurrence in t[from, limit), or npos.
    std::size_t find(const char32_t* t, std::size_t from, std::size_t limit) const {
        std::size_t state = 0;
        return next(t, from, limit, state) ? from - pattern_.size() : npos;
    }

    static constexpr std::size_t npos = std::u32string_view::npos;

private:
    // The first position at or after pos where an occurrence may begin.
    std::size_t skip(const char32_t* t, std::size_t pos, std::size_t limit) const;

    template <bool Fold>
    bool nextImpl(const char32_t* t, std::size_t& pos, std::size_t limit, std::size_t& state) const;

    std::u32string pattern_;        // folded when case is ignored
    std::u32string firstChars_;     // the characters an occurrence can begin with
    std::u32string lastChars_;      // ... and end with (both empty: no skipping)
    std::vector<std::size_t> fail_; // fail_[i]: longest proper border of the first i characters
    bool ignoreCase_;
};

} // namespace korvalin
