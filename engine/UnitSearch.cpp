#include "UnitSearch.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korvalin {

namespace {

// Lanes of a 16-byte block that equal one of N values, as a bit mask (one bit per byte); the
// set sizes are template arguments so that the compared values stay in registers.
#if defined(__SSE2__)
template <int N> inline __m128i inSet(__m128i v, const unsigned char* set) {
    __m128i m = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(set[0])));
    for (int k = 1; k < N; ++k)
        m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(set[k]))));
    return m;
}

template <int N> inline __m128i inSet(__m128i v, const char32_t* set) {
    __m128i m = _mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(set[0])));
    for (int k = 1; k < N; ++k)
        m = _mm_or_si128(m, _mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(set[k]))));
    return m;
}

template <class Unit> inline __m128i load(const Unit* t) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
}

// Index of the first unit whose lanes are set in a byte mask.
template <class Unit> inline std::size_t firstUnit(int mask) {
    return static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask))) / sizeof(Unit);
}
#endif

template <int N, class Unit> inline bool inSet(Unit c, const Unit* set) {
    for (int k = 0; k < N; ++k) {
        if (c == set[k])
            return true;
    }
    return false;
}

template <int N, class Unit>
std::size_t findAnyOfN(const Unit* t, std::size_t pos, std::size_t limit, const Unit* set) {
    if constexpr (N == 1 && sizeof(Unit) == 1) {
        const void* hit = std::memchr(t + pos, set[0], limit - pos);
        return hit ? static_cast<std::size_t>(static_cast<const Unit*>(hit) - t) : limit;
    }
#if defined(__SSE2__)
    constexpr std::size_t lanes = 16 / sizeof(Unit);
    while (pos + 2 * lanes <= limit) {
        const __m128i m =
            _mm_or_si128(inSet<N>(load(t + pos), set), inSet<N>(load(t + pos + lanes), set));
        if (_mm_movemask_epi8(m) != 0)
            break;
        pos += 2 * lanes;
    }
    while (pos + lanes <= limit) {
        const int mask = _mm_movemask_epi8(inSet<N>(load(t + pos), set));
        if (mask != 0)
            return pos + firstUnit<Unit>(mask);
        pos += lanes;
    }
#endif
    while (pos < limit && !inSet<N>(t[pos], set))
        ++pos;
    return pos;
}

template <int F, int L, class Unit>
std::size_t findPairN(const Unit* t, std::size_t pos, std::size_t limit, const Unit* first,
                      const Unit* last, std::size_t distance) {
#if defined(__SSE2__)
    constexpr std::size_t lanes = 16 / sizeof(Unit);
    while (pos + lanes <= limit) {
        const __m128i m =
            _mm_and_si128(inSet<F>(load(t + pos), first), inSet<L>(load(t + pos + distance), last));
        const int mask = _mm_movemask_epi8(m);
        if (mask != 0)
            return pos + firstUnit<Unit>(mask);
        pos += lanes;
    }
#endif
    while (pos < limit && !(inSet<F>(t[pos], first) && inSet<L>(t[pos + distance], last)))
        ++pos;
    return pos;
}

#if defined(__x86_64__)
// The same over 32 bytes at a time, where the processor can (chosen once at run time).
template <int N>
__attribute__((target("avx2"))) inline __m256i inSet32(__m256i v, const unsigned char* set) {
    __m256i m = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(set[0])));
    for (int k = 1; k < N; ++k)
        m = _mm256_or_si256(m, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(set[k]))));
    return m;
}

template <int N>
__attribute__((target("avx2"))) std::size_t findAnyOfAvx2(const unsigned char* t, std::size_t pos,
                                                          std::size_t limit,
                                                          const unsigned char* set) {
    while (pos + 32 <= limit) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + pos));
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(inSet32<N>(v, set)));
        if (mask != 0)
            return pos + static_cast<std::size_t>(std::countr_zero(mask));
        pos += 32;
    }
    return findAnyOfN<N>(t, pos, limit, set);
}

template <int F, int L>
__attribute__((target("avx2"))) std::size_t
findPairAvx2(const unsigned char* t, std::size_t pos, std::size_t limit, const unsigned char* first,
             const unsigned char* last, std::size_t distance) {
    while (pos + 32 <= limit) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + pos));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + pos + distance));
        const auto mask = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(inSet32<F>(a, first), inSet32<L>(b, last))));
        if (mask != 0)
            return pos + static_cast<std::size_t>(std::countr_zero(mask));
        pos += 32;
    }
    return findPairN<F, L>(t, pos, limit, first, last, distance);
}

const bool kAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

// A set of one byte, or of two bytes that differ only in bit 5 (an ASCII letter in both cases),
// is the bytes b with (b | mask) == value: one compare instead of two.
struct MaskedByte {
    unsigned char mask, value;
};

std::optional<MaskedByte> masked(const unsigned char* set, std::size_t size) {
    if (size == 1)
        return MaskedByte{0, set[0]};
    if (size == 2 && (set[0] ^ set[1]) == 0x20)
        return MaskedByte{0x20, static_cast<unsigned char>(set[0] | 0x20)};
    return std::nullopt;
}

inline bool fits(unsigned char c, MaskedByte m) {
    return (c | m.mask) == m.value;
}

std::size_t findPairMasked(const unsigned char* t, std::size_t pos, std::size_t limit,
                           MaskedByte first, MaskedByte last, std::size_t distance) {
#if defined(__SSE2__)
    const __m128i firstMask = _mm_set1_epi8(static_cast<char>(first.mask));
    const __m128i firstValue = _mm_set1_epi8(static_cast<char>(first.value));
    const __m128i lastMask = _mm_set1_epi8(static_cast<char>(last.mask));
    const __m128i lastValue = _mm_set1_epi8(static_cast<char>(last.value));
    while (pos + 16 <= limit) {
        const __m128i a = _mm_or_si128(load(t + pos), firstMask);
        const __m128i b = _mm_or_si128(load(t + pos + distance), lastMask);
        const int mask = _mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(a, firstValue), _mm_cmpeq_epi8(b, lastValue)));
        if (mask != 0)
            return pos + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        pos += 16;
    }
#endif
    while (pos < limit && !(fits(t[pos], first) && fits(t[pos + distance], last)))
        ++pos;
    return pos;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t findPairMaskedAvx2(const unsigned char* t,
                                                               std::size_t pos, std::size_t limit,
                                                               MaskedByte first, MaskedByte last,
                                                               std::size_t distance) {
    const __m256i firstMask = _mm256_set1_epi8(static_cast<char>(first.mask));
    const __m256i firstValue = _mm256_set1_epi8(static_cast<char>(first.value));
    const __m256i lastMask = _mm256_set1_epi8(static_cast<char>(last.mask));
    const __m256i lastValue = _mm256_set1_epi8(static_cast<char>(last.value));
    while (pos + 32 <= limit) {
        const __m256i a = _mm256_or_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + pos)), firstMask);
        const __m256i b = _mm256_or_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + pos + distance)), lastMask);
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, firstValue), _mm256_cmpeq_epi8(b, lastValue))));
        if (mask != 0)
            return pos + static_cast<std::size_t>(std::countr_zero(mask));
        pos += 32;
    }
    return findPairMasked(t, pos, limit, first, last, distance);
}
#endif

template <class Unit>
using PairFinder = std::size_t (*)(const Unit*, std::size_t, std::size_t, const Unit*, const Unit*,
                                   std::size_t);

template <int F, int L, class Unit> constexpr PairFinder<Unit> pairFinderOf() {
#if defined(__x86_64__)
    if constexpr (sizeof(Unit) == 1) {
        if (kAvx2)
            return &findPairAvx2<F, L>;
    }
#endif
    return &findPairN<F, L, Unit>;
}

template <int F, class Unit> PairFinder<Unit> pairFinder(std::size_t lastSize) {
    switch (lastSize) {
    case 1:
        return pairFinderOf<F, 1, Unit>();
    case 2:
        return pairFinderOf<F, 2, Unit>();
    case 3:
        return pairFinderOf<F, 3, Unit>();
    default:
        return pairFinderOf<F, 4, Unit>();
    }
}

template <int N, class Unit>
std::size_t findAnyOfDispatch(const Unit* t, std::size_t pos, std::size_t limit, const Unit* set) {
#if defined(__x86_64__)
    if constexpr (sizeof(Unit) == 1 && N > 1) {
        if (kAvx2)
            return findAnyOfAvx2<N>(t, pos, limit, set);
    }
#endif
    return findAnyOfN<N>(t, pos, limit, set);
}

} // namespace

template <class Unit>
std::size_t findAnyOf(const Unit* t, std::size_t pos, std::size_t limit, const Unit* set,
                      std::size_t setSize) {
    if (pos >= limit)
        return limit;
    switch (setSize) {
    case 1:
        return findAnyOfDispatch<1>(t, pos, limit, set);
    case 2:
        return findAnyOfDispatch<2>(t, pos, limit, set);
    case 3:
        return findAnyOfDispatch<3>(t, pos, limit, set);
    default:
        return findAnyOfDispatch<4>(t, pos, limit, set);
    }
}

template <class Unit>
std::size_t findPair(const Unit* t, std::size_t pos, std::size_t limit, const Unit* first,
                     std::size_t firstSize, const Unit* last, std::size_t lastSize,
                     std::size_t distance) {
    if (pos >= limit)
        return limit;
    if constexpr (sizeof(Unit) == 1) {
        const auto firstMasked = masked(first, firstSize);
        const auto lastMasked = masked(last, lastSize);
        if (firstMasked && lastMasked) {
#if defined(__x86_64__)
            if (kAvx2)
                return findPairMaskedAvx2(t, pos, limit, *firstMasked, *lastMasked, distance);
#endif
            return findPairMasked(t, pos, limit, *firstMasked, *lastMasked, distance);
        }
    }
    PairFinder<Unit> finder;
    switch (firstSize) {
    case 1:
        finder = pairFinder<1, Unit>(lastSize);
        break;
    case 2:
        finder = pairFinder<2, Unit>(lastSize);
        break;
    case 3:
        finder = pairFinder<3, Unit>(lastSize);
        break;
    default:
        finder = pairFinder<4, Unit>(lastSize);
    }
    return finder(t, pos, limit, first, last, distance);
}

template std::size_t findAnyOf(const char32_t*, std::size_t, std::size_t, const char32_t*,
                               std::size_t);
template std::size_t findAnyOf(const unsigned char*, std::size_t, std::size_t, const unsigned char*,
                               std::size_t);
template std::size_t findPair(const char32_t*, std::size_t, std::size_t, const char32_t*,
                              std::size_t, const char32_t*, std::size_t, std::size_t);
template std::size_t findPair(const unsigned char*, std::size_t, std::size_t, const unsigned char*,
                              std::size_t, const unsigned char*, std::size_t, std::size_t);

} // namespace korvalin
