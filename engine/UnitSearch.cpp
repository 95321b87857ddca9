#include "UnitSearch.h"

#include "Simd.h"

#include <algorithm>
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

// Each search in one version per level (Simd.h); a version leaves the units that do not fill
// a block of its own to the one below it. The set sizes are template arguments, so that the
// compared values stay in registers.
namespace korvalin {

namespace {

template <int N, class Unit> inline bool inSet(Unit c, const Unit* set) {
    for (int k = 0; k < N; ++k) {
        if (c == set[k])
            return true;
    }
    return false;
}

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

// Plain C++.
namespace plain {

template <int N, class Unit>
std::size_t findAnyOf(const Unit* t, std::size_t pos, std::size_t limit, const Unit* set) {
    if constexpr (N == 1 && sizeof(Unit) == 1) {
        const void* hit = std::memchr(t + pos, set[0], limit - pos);
        return hit ? static_cast<std::size_t>(static_cast<const Unit*>(hit) - t) : limit;
    }
    while (pos < limit && !inSet<N>(t[pos], set))
        ++pos;
    return pos;
}

template <int F, int L, class Unit>
std::size_t findPair(const Unit* t, std::size_t pos, std::size_t limit, const Unit* first,
                     const Unit* last, std::size_t distance) {
    while (pos < limit && !(inSet<F>(t[pos], first) && inSet<L>(t[pos + distance], last)))
        ++pos;
    return pos;
}

std::size_t findPairMasked(const unsigned char* t, std::size_t pos, std::size_t limit,
                           MaskedByte first, MaskedByte last, std::size_t distance) {
    while (pos < limit && !(fits(t[pos], first) && fits(t[pos + distance], last)))
        ++pos;
    return pos;
}

// Whether the whole text stands at t.
template <class Unit> inline bool fitsAt(const Unit* t, const MaskedUnits<Unit>& text) {
    for (std::size_t k = 0; k < text.length; ++k) {
        if ((t[k] | text.mask[k]) != text.value[k])
            return false;
    }
    return true;
}

// pos is read once and written once: `found` might alias it. The text's first and last unit are
// asked for before the rest.
template <class Unit>
std::size_t findMasked(const Unit* t, std::size_t& pos, std::size_t limit,
                       const MaskedUnits<Unit>& text, std::size_t* found, std::size_t room) {
    const std::size_t back = text.length - 1;
    const Unit firstMask = text.mask[0], firstValue = text.value[0];
    const Unit lastMask = text.mask[back], lastValue = text.value[back];
    std::size_t p = pos, count = 0;
    while (count < room) {
        while (p < limit && ((t[p] | firstMask) != firstValue ||
                             (t[p + back] | lastMask) != lastValue || !fitsAt(t + p, text)))
            ++p;
        if (p >= limit)
            break;
        found[count++] = p;
        p += text.length;
    }
    pos = p;
    return count;
}

} // namespace plain

#if defined(__SSE2__)
// 16 bytes at a time.
namespace sse2 {

// Lanes of a block that equal one of N values, all bits of a lane set.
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

template <int N, class Unit>
std::size_t findAnyOf(const Unit* t, std::size_t pos, std::size_t limit, const Unit* set) {
    if constexpr (N == 1 && sizeof(Unit) == 1)
        return plain::findAnyOf<N>(t, pos, limit, set);
    constexpr std::size_t lanes = 16 / sizeof(Unit);
    // Two blocks a round while nothing is found.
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
    return plain::findAnyOf<N>(t, pos, limit, set);
}

template <int F, int L, class Unit>
std::size_t findPair(const Unit* t, std::size_t pos, std::size_t limit, const Unit* first,
                     const Unit* last, std::size_t distance) {
    constexpr std::size_t lanes = 16 / sizeof(Unit);
    while (pos + lanes <= limit) {
        const __m128i m =
            _mm_and_si128(inSet<F>(load(t + pos), first), inSet<L>(load(t + pos + distance), last));
        const int mask = _mm_movemask_epi8(m);
        if (mask != 0)
            return pos + firstUnit<Unit>(mask);
        pos += lanes;
    }
    return plain::findPair<F, L>(t, pos, limit, first, last, distance);
}

std::size_t findPairMasked(const unsigned char* t, std::size_t pos, std::size_t limit,
                           MaskedByte first, MaskedByte last, std::size_t distance) {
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
    return plain::findPairMasked(t, pos, limit, first, last, distance);
}

// Lanes whose bytes b have (b | mask) == value.
inline __m128i fitting(__m128i v, unsigned char mask, unsigned char value) {
    return _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(static_cast<char>(mask))),
                          _mm_set1_epi8(static_cast<char>(value)));
}

// What the searches for whole occurrences share at every level of blocks: at the first candidate
// of a block (a start where the text's first and last unit fit) the whole text is compared, and
// the next block begins behind it. Starting anew behind each occurrence costs two loads, but no
// branch on how many a block holds, which a dense page could not predict.
struct ApartSearch {
    ApartSearch(const unsigned char* t, const MaskedUnits<unsigned char>& text, std::size_t limit,
                std::size_t* found, std::size_t room)
        : t(t), text(text), found(found), room(room), readable(limit + text.length - 1),
          blocks((text.length + kMaskedBlock - 1) / kMaskedBlock * kMaskedBlock) {}

    const unsigned char* t;
    const MaskedUnits<unsigned char>& text;
    std::size_t* found;
    std::size_t room;
    std::size_t readable; // the units below it may be read
    std::size_t blocks;   // the text's length in whole blocks
    std::size_t count = 0;

    // Whether the whole text stands at `at`: a block at a time where the blocks can be read, else
    // unit by unit.
    bool fits(std::size_t at) const {
        if (readable - at < blocks)
            return plain::fitsAt(t + at, text);
        std::size_t k = 0;
        do {
            const __m128i v = _mm_or_si128(load(t + at + k), load(text.mask + k));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, load(text.value + k))) != 0xFFFF)
                return false;
            k += kMaskedBlock;
        } while (k < blocks);
        return true;
    }

    // Whether a text of one block stands at `at`, which must leave the block readable.
    bool fitsBlock(std::size_t at) const {
        const __m128i v = _mm_or_si128(load(t + at), load(text.mask));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(v, load(text.value))) == 0xFFFF;
    }

    // Takes the candidate at `at` if it is one (`inBlock`), begins at `from` or later and is an
    // occurrence, without a branch: how many a block holds is what a dense page cannot predict.
    void takeIf(std::size_t at, bool inBlock, std::size_t& from) {
        const bool taken = inBlock & (at >= from) & fitsBlock(at);
        found[count] = at;
        count += taken;
        from = taken ? at + text.length : from;
    }

    // Takes the occurrences among the candidates of the block of Lanes starts at p, for a text of
    // one block: the first two without a branch (their blocks read up to 32 + 16 units beyond p),
    // any further one after them. Needs room for two; false when there was no room for more.
    template <std::size_t Lanes> bool takeAll(std::size_t p, unsigned bits, std::size_t& from) {
        const std::size_t a = p + static_cast<std::size_t>(std::countr_zero(bits));
        bits &= bits - 1;
        const std::size_t b = p + static_cast<std::size_t>(std::countr_zero(bits));
        bits &= bits - 1;
        takeIf(a, true, from);
        takeIf(b, b < p + Lanes, from);
        for (; bits != 0; bits &= bits - 1) {
            if (count == room)
                return false;
            takeIf(p + static_cast<std::size_t>(std::countr_zero(bits)), true, from);
        }
        return true;
    }

    // Where the blocks of Lanes that takeAll() may take end: its text must be one block, its
    // candidates' blocks must be readable, and a search for one occurrence takes none.
    template <std::size_t Lanes> std::size_t allUpTo(std::size_t limit) const {
        if (blocks != kMaskedBlock || room < 2 || limit < Lanes || readable < 32 + kMaskedBlock)
            return 0;
        return std::min(limit - Lanes + 1, readable - 32 - kMaskedBlock + 1);
    }

    // Takes the first candidate among `bits` of the block at `block`, moving p behind it; false
    // when there is no more room.
    bool take(std::size_t block, unsigned bits, std::size_t& p) {
        const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(bits));
        if (!fits(at)) {
            p = at + 1;
            return true;
        }
        found[count++] = at;
        p = at + text.length;
        return count < room;
    }
};

// The candidates of the block of 16 starts at `block`, as bits.
struct Candidates16 {
    unsigned operator()(const unsigned char* t, std::size_t block, std::size_t back,
                        MaskedByte first, MaskedByte last) const {
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(fitting(load(t + block), first.mask, first.value),
                          fitting(load(t + block + back), last.mask, last.value))));
    }
};

// The search over blocks of Lanes starts, for every level: `candidates` gives a block's
// candidates as bits. Inlined into each level's findMasked, where a level's compares are inlined
// in turn. The blocks go from pos on; the last few starts take the range's last block again,
// from where the others end.
template <std::size_t Lanes, class Candidates>
[[gnu::always_inline]] inline std::size_t
findMaskedIn(const unsigned char* t, std::size_t& pos, std::size_t limit,
             const MaskedUnits<unsigned char>& text, std::size_t* found, std::size_t room,
             Candidates candidates) {
    const std::size_t back = text.length - 1;
    const MaskedByte first{text.mask[0], text.value[0]}, last{text.mask[back], text.value[back]};
    ApartSearch search{t, text, limit, found, room};
    // Blocks while all of their candidates can be taken (a stretch without any in a tight loop of
    // its own), then one occurrence at a time from behind the last one.
    std::size_t p = pos, from = pos;
    for (const std::size_t stop = search.allUpTo<Lanes>(limit); p < stop; p += Lanes) {
        unsigned bits = candidates(t, p, back, first, last);
        while (bits == 0 && (p += Lanes) < stop)
            bits = candidates(t, p, back, first, last);
        if (bits == 0 || room - search.count < 2)
            break;
        if (!search.takeAll<Lanes>(p, bits, from)) {
            pos = from;
            return search.count;
        }
    }
    if (search.count == room) {
        pos = from;
        return search.count;
    }
    p = std::max(p, from);
    while (true) {
        unsigned bits = 0;
        for (; p + Lanes <= limit; p += Lanes) {
            bits = candidates(t, p, back, first, last);
            if (bits != 0)
                break;
        }
        if (bits == 0)
            break;
        if (!search.take(p, bits, p)) {
            pos = p;
            return search.count;
        }
    }
    while (p < limit) {
        const std::size_t block = limit - Lanes;
        const unsigned bits = candidates(t, block, back, first, last) & (~0u << (p - block));
        if (bits == 0) {
            p = limit;
            break;
        }
        if (!search.take(block, bits, p)) {
            pos = p;
            return search.count;
        }
    }
    pos = p;
    return search.count;
}

std::size_t findMasked(const unsigned char* t, std::size_t& pos, std::size_t limit,
                       const MaskedUnits<unsigned char>& text, std::size_t* found,
                       std::size_t room) {
    if (limit - pos < 16)
        return plain::findMasked(t, pos, limit, text, found, room);
    return findMaskedIn<16>(t, pos, limit, text, found, room, Candidates16{});
}

} // namespace sse2
#endif

#if defined(__x86_64__)
// 32 bytes at a time, over bytes only.
namespace avx2 {

template <int N>
__attribute__((target("avx2"))) inline __m256i inSet(__m256i v, const unsigned char* set) {
    __m256i m = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(set[0])));
    for (int k = 1; k < N; ++k)
        m = _mm256_or_si256(m, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(set[k]))));
    return m;
}

__attribute__((target("avx2"))) inline __m256i load(const unsigned char* t) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
}

__attribute__((target("avx2"))) inline unsigned mask(__m256i lanes) {
    return static_cast<unsigned>(_mm256_movemask_epi8(lanes));
}

// Lanes of a block whose bytes b have (b | m.mask) == m.value.
__attribute__((target("avx2"))) inline __m256i fitting(__m256i v, MaskedByte m) {
    return _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(static_cast<char>(m.mask))),
                             _mm256_set1_epi8(static_cast<char>(m.value)));
}

template <int N>
__attribute__((target("avx2"))) std::size_t findAnyOf(const unsigned char* t, std::size_t pos,
                                                      std::size_t limit, const unsigned char* set) {
    for (; pos + 32 <= limit; pos += 32) {
        if (const unsigned bits = mask(inSet<N>(load(t + pos), set)))
            return pos + static_cast<std::size_t>(std::countr_zero(bits));
    }
    return sse2::findAnyOf<N>(t, pos, limit, set);
}

template <int F, int L>
__attribute__((target("avx2"))) std::size_t
findPair(const unsigned char* t, std::size_t pos, std::size_t limit, const unsigned char* first,
         const unsigned char* last, std::size_t distance) {
    for (; pos + 32 <= limit; pos += 32) {
        const __m256i both = _mm256_and_si256(inSet<F>(load(t + pos), first),
                                              inSet<L>(load(t + pos + distance), last));
        if (const unsigned bits = mask(both))
            return pos + static_cast<std::size_t>(std::countr_zero(bits));
    }
    return sse2::findPair<F, L>(t, pos, limit, first, last, distance);
}

__attribute__((target("avx2"))) std::size_t findPairMasked(const unsigned char* t, std::size_t pos,
                                                           std::size_t limit, MaskedByte first,
                                                           MaskedByte last, std::size_t distance) {
    for (; pos + 32 <= limit; pos += 32) {
        const __m256i both = _mm256_and_si256(fitting(load(t + pos), first),
                                              fitting(load(t + pos + distance), last));
        if (const unsigned bits = mask(both))
            return pos + static_cast<std::size_t>(std::countr_zero(bits));
    }
    return sse2::findPairMasked(t, pos, limit, first, last, distance);
}

// The candidates of the block of 32 starts at `block`, as bits.
struct Candidates32 {
    __attribute__((target("avx2"))) unsigned operator()(const unsigned char* t, std::size_t block,
                                                        std::size_t back, MaskedByte first,
                                                        MaskedByte last) const {
        return mask(_mm256_and_si256(fitting(load(t + block), first),
                                     fitting(load(t + block + back), last)));
    }
};

__attribute__((target("avx2"))) std::size_t findMasked(const unsigned char* t, std::size_t& pos,
                                                       std::size_t limit,
                                                       const MaskedUnits<unsigned char>& text,
                                                       std::size_t* found, std::size_t room) {
    if (limit - pos < 32)
        return sse2::findMasked(t, pos, limit, text, found, room);
    return sse2::findMaskedIn<32>(t, pos, limit, text, found, room, Candidates32{});
}

} // namespace avx2
#endif

template <int N, class Unit>
std::size_t findAnyOfAt(const Unit* t, std::size_t pos, std::size_t limit, const Unit* set) {
    switch (simdLevel()) {
#if defined(__x86_64__)
    case SimdLevel::Avx2:
        if constexpr (sizeof(Unit) == 1)
            return avx2::findAnyOf<N>(t, pos, limit, set);
        [[fallthrough]];
    case SimdLevel::Ssse3:
        return sse2::findAnyOf<N>(t, pos, limit, set);
#endif
    default:
        return plain::findAnyOf<N>(t, pos, limit, set);
    }
}

template <int F, int L, class Unit>
std::size_t findPairAt(const Unit* t, std::size_t pos, std::size_t limit, const Unit* first,
                       const Unit* last, std::size_t distance) {
    switch (simdLevel()) {
#if defined(__x86_64__)
    case SimdLevel::Avx2:
        if constexpr (sizeof(Unit) == 1)
            return avx2::findPair<F, L>(t, pos, limit, first, last, distance);
        [[fallthrough]];
    case SimdLevel::Ssse3:
        return sse2::findPair<F, L>(t, pos, limit, first, last, distance);
#endif
    default:
        return plain::findPair<F, L>(t, pos, limit, first, last, distance);
    }
}

std::size_t findPairMaskedAt(const unsigned char* t, std::size_t pos, std::size_t limit,
                             MaskedByte first, MaskedByte last, std::size_t distance) {
    switch (simdLevel()) {
#if defined(__x86_64__)
    case SimdLevel::Avx2:
        return avx2::findPairMasked(t, pos, limit, first, last, distance);
    case SimdLevel::Ssse3:
        return sse2::findPairMasked(t, pos, limit, first, last, distance);
#endif
    default:
        return plain::findPairMasked(t, pos, limit, first, last, distance);
    }
}

template <class Unit>
std::size_t findMaskedAt(const Unit* t, std::size_t& pos, std::size_t limit,
                         const MaskedUnits<Unit>& text, std::size_t* found, std::size_t room) {
    if constexpr (sizeof(Unit) == 1) {
        switch (simdLevel()) {
#if defined(__x86_64__)
        case SimdLevel::Avx2:
            return avx2::findMasked(t, pos, limit, text, found, room);
        case SimdLevel::Ssse3:
            return sse2::findMasked(t, pos, limit, text, found, room);
#endif
        default:
            break;
        }
    }
    return plain::findMasked(t, pos, limit, text, found, room);
}

template <int F, class Unit>
std::size_t findPairOfLast(const Unit* t, std::size_t pos, std::size_t limit, const Unit* first,
                           const Unit* last, std::size_t lastSize, std::size_t distance) {
    switch (lastSize) {
    case 1:
        return findPairAt<F, 1>(t, pos, limit, first, last, distance);
    case 2:
        return findPairAt<F, 2>(t, pos, limit, first, last, distance);
    case 3:
        return findPairAt<F, 3>(t, pos, limit, first, last, distance);
    default:
        return findPairAt<F, 4>(t, pos, limit, first, last, distance);
    }
}

} // namespace

template <class Unit>
std::size_t findAnyOf(const Unit* t, std::size_t pos, std::size_t limit, const Unit* set,
                      std::size_t setSize) {
    if (pos >= limit)
        return limit;
    switch (setSize) {
    case 1:
        return findAnyOfAt<1>(t, pos, limit, set);
    case 2:
        return findAnyOfAt<2>(t, pos, limit, set);
    case 3:
        return findAnyOfAt<3>(t, pos, limit, set);
    default:
        return findAnyOfAt<4>(t, pos, limit, set);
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
        if (firstMasked && lastMasked)
            return findPairMaskedAt(t, pos, limit, *firstMasked, *lastMasked, distance);
    }
    switch (firstSize) {
    case 1:
        return findPairOfLast<1>(t, pos, limit, first, last, lastSize, distance);
    case 2:
        return findPairOfLast<2>(t, pos, limit, first, last, lastSize, distance);
    case 3:
        return findPairOfLast<3>(t, pos, limit, first, last, lastSize, distance);
    default:
        return findPairOfLast<4>(t, pos, limit, first, last, lastSize, distance);
    }
}

template <class Unit>
std::size_t findMasked(const Unit* t, std::size_t& pos, std::size_t limit,
                       const MaskedUnits<Unit>& text, std::size_t* found, std::size_t room) {
    if (pos >= limit || room == 0)
        return 0;
    return findMaskedAt(t, pos, limit, text, found, room);
}

template std::size_t findAnyOf(const char32_t*, std::size_t, std::size_t, const char32_t*,
                               std::size_t);
template std::size_t findAnyOf(const unsigned char*, std::size_t, std::size_t, const unsigned char*,
                               std::size_t);
template std::size_t findPair(const char32_t*, std::size_t, std::size_t, const char32_t*,
                              std::size_t, const char32_t*, std::size_t, std::size_t);
template std::size_t findPair(const unsigned char*, std::size_t, std::size_t, const unsigned char*,
                              std::size_t, const unsigned char*, std::size_t, std::size_t);
template std::size_t findMasked(const char32_t*, std::size_t&, std::size_t,
                                const MaskedUnits<char32_t>&, std::size_t*, std::size_t);
template std::size_t findMasked(const unsigned char*, std::size_t&, std::size_t,
                                const MaskedUnits<unsigned char>&, std::size_t*, std::size_t);

} // namespace korvalin
