#include "TextMatcher.h"

#include "PageCodec.h"

#include <bit>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvalin {

namespace {

#if defined(__SSE2__)
inline __m128i load4(const char32_t* t) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
}

inline int firstSetLane(int mask) {
    return std::countr_zero(static_cast<unsigned>(mask)) >> 2;
}

// Lanes of v equal to one of the N values of `set`.
template <int N> inline __m128i inSet(__m128i v, const char32_t* set) {
    __m128i m = _mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(set[0])));
    for (int k = 1; k < N; ++k)
        m = _mm_or_si128(m, _mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(set[k]))));
    return m;
}
#endif

template <int N> inline bool inSet(char32_t c, const char32_t* set) {
    for (int k = 0; k < N; ++k) {
        if (c == set[k])
            return true;
    }
    return false;
}

// The set sizes are template arguments so that the compared values stay in registers.
template <int N>
std::size_t findAnyOfN(const char32_t* t, std::size_t pos, std::size_t limit, const char32_t* set) {
#if defined(__SSE2__)
    while (pos + 8 <= limit) {
        const __m128i m =
            _mm_or_si128(inSet<N>(load4(t + pos), set), inSet<N>(load4(t + pos + 4), set));
        if (_mm_movemask_epi8(m) != 0)
            break;
        pos += 8;
    }
    while (pos + 4 <= limit) {
        const int mask = _mm_movemask_epi8(inSet<N>(load4(t + pos), set));
        if (mask != 0)
            return pos + firstSetLane(mask);
        pos += 4;
    }
#endif
    while (pos < limit && !inSet<N>(t[pos], set))
        ++pos;
    return pos;
}

template <int F, int L>
std::size_t findPairN(const char32_t* t, std::size_t pos, std::size_t limit, const char32_t* first,
                      const char32_t* last, std::size_t distance) {
#if defined(__SSE2__)
    while (pos + 4 <= limit) {
        const __m128i m = _mm_and_si128(inSet<F>(load4(t + pos), first),
                                        inSet<L>(load4(t + pos + distance), last));
        const int mask = _mm_movemask_epi8(m);
        if (mask != 0)
            return pos + firstSetLane(mask);
        pos += 4;
    }
#endif
    while (pos < limit && !(inSet<F>(t[pos], first) && inSet<L>(t[pos + distance], last)))
        ++pos;
    return pos;
}

using PairFinder = std::size_t (*)(const char32_t*, std::size_t, std::size_t, const char32_t*,
                                   const char32_t*, std::size_t);

template <int F> constexpr PairFinder pairFinder(std::size_t lastSize) {
    switch (lastSize) {
    case 1:
        return &findPairN<F, 1>;
    case 2:
        return &findPairN<F, 2>;
    case 3:
        return &findPairN<F, 3>;
    default:
        return &findPairN<F, 4>;
    }
}

} // namespace

std::size_t findAnyOf(const char32_t* t, std::size_t pos, std::size_t limit, const char32_t* set,
                      std::size_t setSize) {
    switch (setSize) {
    case 1:
        return findAnyOfN<1>(t, pos, limit, set);
    case 2:
        return findAnyOfN<2>(t, pos, limit, set);
    case 3:
        return findAnyOfN<3>(t, pos, limit, set);
    default:
        return findAnyOfN<4>(t, pos, limit, set);
    }
}

std::size_t findPair(const char32_t* t, std::size_t pos, std::size_t limit, const char32_t* first,
                     std::size_t firstSize, const char32_t* last, std::size_t lastSize,
                     std::size_t distance) {
    PairFinder finder;
    switch (firstSize) {
    case 1:
        finder = pairFinder<1>(lastSize);
        break;
    case 2:
        finder = pairFinder<2>(lastSize);
        break;
    case 3:
        finder = pairFinder<3>(lastSize);
        break;
    default:
        finder = pairFinder<4>(lastSize);
    }
    return finder(t, pos, limit, first, last, distance);
}

std::u32string caseVariants(char32_t folded) {
    // Built once: for every fold, the characters that fold to it. Few letters have more than
    // one partner (K, k and the Kelvin sign; s, S and the long s).
    static const std::unordered_map<char32_t, std::u32string> variants = [] {
        std::unordered_map<char32_t, std::u32string> map;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            const char32_t f = foldCase(c);
            if (f != c) {
                auto& list = map[f];
                if (list.empty())
                    list += f;
                list += c;
            }
        }
        return map;
    }();
    const auto it = variants.find(folded);
    return it != variants.end() ? it->second : std::u32string(1, folded);
}

TextMatcher::TextMatcher(std::u32string_view pattern, bool ignoreCase)
    : pattern_(ignoreCase ? foldText(pattern) : std::u32string(pattern)),
      fail_(pattern.size() + 1, 0), ignoreCase_(ignoreCase) {
    firstChars_ = ignoreCase ? caseVariants(pattern_.front()) : pattern_.substr(0, 1);
    lastChars_ = ignoreCase ? caseVariants(pattern_.back()) : pattern_.substr(pattern_.size() - 1);
    if (firstChars_.size() > 4 || lastChars_.size() > 4) {
        firstChars_.clear(); // no skipping; the automaton alone still finds everything
        lastChars_.clear();
    }
    for (std::size_t i = 1, k = 0; i < pattern_.size(); ++i) {
        while (k > 0 && pattern_[i] != pattern_[k])
            k = fail_[k];
        if (pattern_[i] == pattern_[k])
            ++k;
        fail_[i + 1] = k;
    }
}

std::size_t TextMatcher::skip(const char32_t* t, std::size_t pos, std::size_t limit) const {
    if (firstChars_.empty())
        return pos;
    // Where the whole pattern still fits, an occurrence needs its first and its last
    // character in place, which is far rarer than the first alone; near the limit it may
    // go on beyond it (in the next piece of text), so there only the first is asked for.
    const std::size_t distance = pattern_.size() - 1;
    if (distance > 0 && limit > distance && pos < limit - distance) {
        const std::size_t pairLimit = limit - distance;
        pos = findPair(t, pos, pairLimit, firstChars_.data(), firstChars_.size(), lastChars_.data(),
                       lastChars_.size(), distance);
        if (pos < pairLimit)
            return pos;
    }
    return findAnyOf(t, pos, limit, firstChars_.data(), firstChars_.size());
}

template <bool Fold>
bool TextMatcher::nextImpl(const char32_t* t, std::size_t& pos, std::size_t limit,
                           std::size_t& state) const {
    const std::size_t m = pattern_.size();
    const char32_t* p = pattern_.data();
    const std::size_t* fail = fail_.data();
    while (pos < limit) {
        if (state == 0) {
            pos = skip(t, pos, limit);
            if (pos == limit)
                return false;
        }
        const char32_t c = Fold ? foldCase(t[pos]) : t[pos];
        ++pos;
        while (state > 0 && p[state] != c)
            state = fail[state];
        if (p[state] == c)
            ++state;
        if (state == m) {
            state = fail[m];
            return true;
        }
    }
    return false;
}

template bool TextMatcher::nextImpl<true>(const char32_t*, std::size_t&, std::size_t,
                                          std::size_t&) const;
template bool TextMatcher::nextImpl<false>(const char32_t*, std::size_t&, std::size_t,
                                           std::size_t&) const;

} // namespace korvalin
