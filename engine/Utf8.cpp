#include "Utf8.h"

#include "Simd.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korvalin {

namespace {

// The first byte from i on that is not ASCII, or size; one version per level.
using AsciiSkip = std::size_t (*)(const unsigned char* data, std::size_t i, std::size_t size);

std::size_t skipAsciiPlain(const unsigned char* data, std::size_t i, std::size_t size) {
    for (; size - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        if ((word & 0x8080808080808080u) != 0)
            break;
    }
    while (i < size && data[i] < 0x80)
        ++i;
    return i;
}

#if defined(__x86_64__)
std::size_t skipAsciiSse2(const unsigned char* data, std::size_t i, std::size_t size) {
    for (; size - i >= 16; i += 16) {
        const int mask =
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
        if (mask != 0)
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
    return skipAsciiPlain(data, i, size);
}

__attribute__((target("avx2"))) std::size_t skipAsciiAvx2(const unsigned char* data, std::size_t i,
                                                          std::size_t size) {
    for (; size - i >= 32; i += 32) {
        const auto mask = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i))));
        if (mask != 0)
            return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
    return skipAsciiSse2(data, i, size);
}
#endif

AsciiSkip asciiSkip() {
    switch (simdLevel()) {
#if defined(__x86_64__)
    case SimdLevel::Avx2:
        return &skipAsciiAvx2;
    case SimdLevel::Ssse3:
        return &skipAsciiSse2;
#endif
    default:
        return &skipAsciiPlain;
    }
}

// Walks from a character's start to `stop` (at most `size`), over runs of ASCII a block at a
// time, telling `onCharacter` the length of every other character (0: a stray byte) until it
// says no. Returns where it stopped, a character's start.
template <class OnCharacter>
std::size_t walkUtf8(const unsigned char* data, std::size_t stop, std::size_t size,
                     OnCharacter&& onCharacter) {
    const AsciiSkip skip = asciiSkip();
    std::size_t i = 0;
    while ((i = skip(data, i, size)) < stop) {
        const std::size_t length = utf8SequenceAt(data + i, size - i);
        if (!onCharacter(length))
            break;
        i += std::max<std::size_t>(length, 1);
    }
    return i;
}

bool isUtf8Plain(const unsigned char* data, std::size_t size) {
    return walkUtf8(data, size, size, [](std::size_t length) { return length != 0; }) == size;
}

#if defined(__x86_64__)
// A block of 16 or 32 bytes at a time, with table lookups on the high and low nibbles of each
// byte and of the byte before it (the method of Keiser and Lemire, "Validating UTF-8 In Less
// Than One Instruction Per Byte", 2021). Each error class is a bit; a pair of bytes is wrong when
// all three lookups agree on a bit. The tables serve both block sizes.
constexpr std::uint8_t kTooShort = 1 << 0;  // lead followed by a lead or ASCII
constexpr std::uint8_t kTooLong = 1 << 1;   // ASCII followed by a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2; // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;  // F4 90..BF, F5..FF
constexpr std::uint8_t kSurrogate = 1 << 4; // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5; // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6; // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;  // continuation after a continuation (unless expected)
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;
constexpr std::uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
constexpr std::uint8_t k1000 =
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
constexpr std::uint8_t k1001 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
constexpr std::uint8_t k101 = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;

using Table = std::array<std::uint8_t, 16>;

// By the high nibble of the first byte of a pair.
constexpr Table kFirstHigh = {kTooLong,
                              kTooLong,
                              kTooLong,
                              kTooLong,
                              kTooLong,
                              kTooLong,
                              kTooLong,
                              kTooLong,
                              kTwoConts,
                              kTwoConts,
                              kTwoConts,
                              kTwoConts,
                              kTooShort | kOverlong2,
                              kTooShort,
                              kTooShort | kOverlong3 | kSurrogate,
                              kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
// By its low nibble.
constexpr Table kFirstLow = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                             kCarry | kOverlong2,
                             kCarry,
                             kCarry,
                             kCarry | kTooLarge,
                             kLarge,
                             kLarge,
                             kLarge,
                             kLarge,
                             kLarge,
                             kLarge,
                             kLarge,
                             kLarge,
                             kLarge | kSurrogate,
                             kLarge,
                             kLarge};
// By the high nibble of the second byte.
constexpr Table kSecondHigh = {kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                               kTooShort, kTooShort, k1000,     k1001,     k101,      k101,
                               kTooShort, kTooShort, kTooShort, kTooShort};

// The bytes after the last whole block, padded with ASCII, so that a sequence cut off by the
// end is too short.
template <std::size_t N> struct Tail {
    Tail(const unsigned char* data, std::size_t size) { std::memcpy(bytes, data, size); }
    template <class Block> const Block* block() const {
        return reinterpret_cast<const Block*>(bytes);
    }
    alignas(N) unsigned char bytes[N] = {};
};

namespace ssse3 {

__attribute__((target("ssse3"))) inline __m128i lookup(const Table& table, __m128i nibbles) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())),
                            nibbles);
}

// The error bits of 16 bytes, given the 16 before them.
__attribute__((target("ssse3"))) inline __m128i blockErrors(__m128i input, __m128i previous) {
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
    const __m128i special = _mm_and_si128(
        _mm_and_si128(lookup(kFirstHigh, _mm_and_si128(_mm_srli_epi16(prev1, 4), low)),
                      lookup(kFirstLow, _mm_and_si128(prev1, low))),
        lookup(kSecondHigh, _mm_and_si128(_mm_srli_epi16(input, 4), low)));
    // Third and fourth bytes of a sequence are continuations that the pair check calls
    // kTwoConts; there they are expected.
    const __m128i third =
        _mm_subs_epu8(_mm_alignr_epi8(input, previous, 14), _mm_set1_epi8(char(0xE0 - 0x80)));
    const __m128i fourth =
        _mm_subs_epu8(_mm_alignr_epi8(input, previous, 13), _mm_set1_epi8(char(0xF0 - 0x80)));
    const __m128i expected = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(char(0x80)));
    return _mm_xor_si128(expected, special);
}

__attribute__((target("ssse3"))) inline bool clean(__m128i errors) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) == 0xFFFF;
}

__attribute__((target("ssse3"))) bool isUtf8(const unsigned char* data, std::size_t size) {
    __m128i previous = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // A block of ASCII needs no lookups, unless a sequence began just before it.
        if (_mm_movemask_epi8(_mm_or_si128(input, previous)) == 0) {
            previous = input;
            continue;
        }
        if (!clean(blockErrors(input, previous)))
            return false;
        previous = input;
    }
    const Tail<16> tail(data + i, size - i);
    return clean(blockErrors(_mm_load_si128(tail.block<__m128i>()), previous));
}

} // namespace ssse3

namespace avx2 {

__attribute__((target("avx2"))) inline __m256i lookup(const Table& table, __m256i nibbles) {
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data()));
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(half), nibbles);
}

// The bytes of `input` moved on by N, with the last N bytes of `previous` in front.
template <int N>
__attribute__((target("avx2"))) inline __m256i before(__m256i input, __m256i previous) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

__attribute__((target("avx2"))) inline __m256i blockErrors(__m256i input, __m256i previous) {
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m256i prev1 = before<1>(input, previous);
    const __m256i firstHigh =
        lookup(kFirstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low));
    const __m256i firstLow = lookup(kFirstLow, _mm256_and_si256(prev1, low));
    const __m256i secondHigh =
        lookup(kSecondHigh, _mm256_and_si256(_mm256_srli_epi16(input, 4), low));
    const __m256i special = _mm256_and_si256(_mm256_and_si256(firstHigh, firstLow), secondHigh);
    const __m256i continued = _mm256_or_si256(
        _mm256_subs_epu8(before<2>(input, previous), _mm256_set1_epi8(char(0xE0 - 0x80))),
        _mm256_subs_epu8(before<3>(input, previous), _mm256_set1_epi8(char(0xF0 - 0x80))));
    return _mm256_xor_si256(_mm256_and_si256(continued, _mm256_set1_epi8(char(0x80))), special);
}

__attribute__((target("avx2"))) inline bool clean(__m256i errors) {
    return _mm256_testz_si256(errors, errors) != 0;
}

__attribute__((target("avx2"))) bool isUtf8(const unsigned char* data, std::size_t size) {
    __m256i previous = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        if (_mm256_movemask_epi8(_mm256_or_si256(input, previous)) != 0 &&
            !clean(blockErrors(input, previous)))
            return false;
        previous = input;
    }
    const Tail<32> tail(data + i, size - i);
    return clean(blockErrors(_mm256_load_si256(tail.block<__m256i>()), previous));
}

} // namespace avx2
#endif

} // namespace

std::size_t tallyUtf8(std::string_view bytes, bool last, Utf8Tally& tally) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // Unless the page ends here, the last three bytes wait for what follows them.
    const std::size_t stop = last ? size : size - std::min<std::size_t>(size, 3);
    return walkUtf8(data, stop, size, [&tally](std::size_t length) {
        if (length == 0)
            ++tally.strays;
        else
            tally.sequences += length > 1;
        return true;
    });
}

bool isUtf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    switch (simdLevel()) {
#if defined(__x86_64__)
    case SimdLevel::Avx2:
        return avx2::isUtf8(data, bytes.size());
    case SimdLevel::Ssse3:
        return ssse3::isUtf8(data, bytes.size());
#endif
    default:
        return isUtf8Plain(data, bytes.size());
    }
}

} // namespace korvalin
