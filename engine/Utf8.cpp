#include "Utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace korvalin {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Validates 16 bytes at a time with table lookups on the high and low nibbles of each byte and
// its predecessors (the method of Keiser and Lemire, "Validating UTF-8 In Less Than One
// Instruction Per Byte", 2021). Each error class is a bit; a pair of bytes is wrong when all
// three lookups agree on a bit.
namespace ssse3 {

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

__attribute__((target("ssse3"))) inline __m128i
table(std::uint8_t a0, std::uint8_t a1, std::uint8_t a2, std::uint8_t a3, std::uint8_t a4,
      std::uint8_t a5, std::uint8_t a6, std::uint8_t a7, std::uint8_t a8, std::uint8_t a9,
      std::uint8_t a10, std::uint8_t a11, std::uint8_t a12, std::uint8_t a13, std::uint8_t a14,
      std::uint8_t a15) {
    return _mm_setr_epi8(char(a0), char(a1), char(a2), char(a3), char(a4), char(a5), char(a6),
                         char(a7), char(a8), char(a9), char(a10), char(a11), char(a12), char(a13),
                         char(a14), char(a15));
}

__attribute__((target("ssse3"))) inline __m128i high(__m128i v) {
    return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
}

// The error bits of 16 bytes, given the 16 before them.
__attribute__((target("ssse3"))) inline __m128i blockErrors(__m128i input, __m128i previous) {
    const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
    const __m128i byte1High = _mm_shuffle_epi8(
        table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
              kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
              kTooShort | kOverlong3 | kSurrogate,
              kTooShort | kTooLarge | kTooLarge1000 | kOverlong4),
        high(prev1));
    constexpr std::uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
    const __m128i byte1Low =
        _mm_shuffle_epi8(table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2,
                               kCarry, kCarry, kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge,
                               kLarge, kLarge, kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge),
                         _mm_and_si128(prev1, _mm_set1_epi8(0x0F)));
    constexpr std::uint8_t k1000 =
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
    constexpr std::uint8_t k1001 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
    constexpr std::uint8_t k101 = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
    const __m128i byte2High = _mm_shuffle_epi8(
        table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
              kTooShort, k1000, k1001, k101, k101, kTooShort, kTooShort, kTooShort, kTooShort),
        high(input));
    const __m128i special = _mm_and_si128(_mm_and_si128(byte1High, byte1Low), byte2High);
    // Third and fourth bytes of a sequence are continuations that the pair check calls
    // TWO_CONTS; there they are expected.
    const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
    const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
    const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(char(0xE0 - 0x80)));
    const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(char(0xF0 - 0x80)));
    const __m128i expected = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(char(0x80)));
    return _mm_xor_si128(expected, special);
}

__attribute__((target("ssse3"))) bool isUtf8(const unsigned char* data, std::size_t size) {
    __m128i previous = _mm_setzero_si128();
    __m128i errors = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // A block of ASCII needs no lookups, unless a sequence began just before it.
        if (_mm_movemask_epi8(_mm_or_si128(input, previous)) == 0) {
            previous = input;
            continue;
        }
        errors = blockErrors(input, previous);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) != 0xFFFF)
            return false;
        previous = input;
    }
    // The rest, padded with ASCII, so that a sequence cut off by the end is too short.
    alignas(16) unsigned char tail[16] = {};
    std::memcpy(tail, data + i, size - i);
    errors = blockErrors(_mm_load_si128(reinterpret_cast<const __m128i*>(tail)), previous);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) == 0xFFFF;
}

} // namespace ssse3

// The same 32 bytes at a time.
namespace avx2 {

using namespace ssse3;

__attribute__((target("avx2"))) inline __m256i both(__m128i table) {
    return _mm256_broadcastsi128_si256(table);
}

__attribute__((target("avx2"))) inline __m256i high(__m256i v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// The bytes of `input` moved on by n, with the last n bytes of `previous` in front.
template <int N>
__attribute__((target("avx2"))) inline __m256i before(__m256i input, __m256i previous) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

__attribute__((target("avx2"))) inline __m256i blockErrors(__m256i input, __m256i previous) {
    const __m256i prev1 = before<1>(input, previous);
    const __m256i byte1High = _mm256_shuffle_epi8(
        both(table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                   kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
                   kTooShort | kOverlong3 | kSurrogate,
                   kTooShort | kTooLarge | kTooLarge1000 | kOverlong4)),
        high(prev1));
    constexpr std::uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
    const __m256i byte1Low = _mm256_shuffle_epi8(
        both(table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry,
                   kCarry, kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
                   kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge)),
        _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)));
    constexpr std::uint8_t k1000 =
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
    constexpr std::uint8_t k1001 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
    constexpr std::uint8_t k101 = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
    const __m256i byte2High =
        _mm256_shuffle_epi8(both(table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                                       kTooShort, kTooShort, kTooShort, k1000, k1001, k101, k101,
                                       kTooShort, kTooShort, kTooShort, kTooShort)),
                            high(input));
    const __m256i special = _mm256_and_si256(_mm256_and_si256(byte1High, byte1Low), byte2High);
    const __m256i third =
        _mm256_subs_epu8(before<2>(input, previous), _mm256_set1_epi8(char(0xE0 - 0x80)));
    const __m256i fourth =
        _mm256_subs_epu8(before<3>(input, previous), _mm256_set1_epi8(char(0xF0 - 0x80)));
    const __m256i expected =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
    return _mm256_xor_si256(expected, special);
}

__attribute__((target("avx2"))) inline bool clean(__m256i errors) {
    return _mm256_testz_si256(errors, errors) != 0;
}

__attribute__((target("avx2"))) bool isUtf8(const unsigned char* data, std::size_t size) {
    __m256i previous = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        if (_mm256_movemask_epi8(_mm256_or_si256(input, previous)) == 0) {
            previous = input;
            continue;
        }
        if (!clean(blockErrors(input, previous)))
            return false;
        previous = input;
    }
    alignas(32) unsigned char tail[32] = {};
    std::memcpy(tail, data + i, size - i);
    return clean(blockErrors(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)), previous));
}

} // namespace avx2
#endif

bool isUtf8Scalar(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
#if defined(__SSE2__)
        while (i + 32 <= size) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16));
            if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0)
                break;
            i += 32;
        }
#endif
        while (i < size && data[i] < 0x80)
            ++i;
        if (i == size)
            break;
        const unsigned char lead = data[i];
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        if (size - i < length || data[i + 1] < low || data[i + 1] > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace

bool isUtf8(std::string_view bytes) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (avx2)
        return avx2::isUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (ssse3)
        return ssse3::isUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
#endif
    return isUtf8Scalar(bytes);
}

} // namespace korvalin
