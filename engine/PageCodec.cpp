#include "PageCodec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace korvalin {

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves unassigned map to the
// C1 control of the same value, so that every byte survives a round trip.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isScalarValue(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Whether the character can stand between » and « in a message without confusing the reader.
bool isShowable(char32_t c) {
    return isScalarValue(c) && c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
}

std::string codeText(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

FileError unencodable(char32_t c, PageEncoding encoding) {
    std::string description = "Das Zeichen ";
    if (isShowable(c)) {
        description += "»";
        appendUtf8(description, c);
        description += "« (" + codeText(c) + ")";
    } else {
        description += codeText(c);
    }
    if (encoding == PageEncoding::Windows1252)
        description += " lässt sich in der Kodierung dieser Datei (Windows-1252) nicht speichern";
    else
        description += " ist kein Unicode-Zeichen und lässt sich nicht als UTF-8 speichern";
    return FileError{description, kUnencodableCharacterError};
}

#if defined(__SSE2__)
// Widens 16 bytes to characters when all of them are ASCII; false (nothing written) otherwise.
inline bool widenAscii16(const unsigned char* bytes, char32_t* out) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    if (_mm_movemask_epi8(v) != 0)
        return false;
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(v, zero);
    const __m128i high = _mm_unpackhi_epi8(v, zero);
    auto* target = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(target, _mm_unpacklo_epi16(low, zero));
    _mm_storeu_si128(target + 1, _mm_unpackhi_epi16(low, zero));
    _mm_storeu_si128(target + 2, _mm_unpacklo_epi16(high, zero));
    _mm_storeu_si128(target + 3, _mm_unpackhi_epi16(high, zero));
    return true;
}

// Whether the 16 characters at t are all below 0x80.
inline bool allAscii16(const char32_t* t) {
    const auto* source = reinterpret_cast<const __m128i*>(t);
    const __m128i any =
        _mm_or_si128(_mm_or_si128(_mm_loadu_si128(source), _mm_loadu_si128(source + 1)),
                     _mm_or_si128(_mm_loadu_si128(source + 2), _mm_loadu_si128(source + 3)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, _mm_set1_epi32(~0x7F)),
                                             _mm_setzero_si128())) == 0xFFFF;
}

// Narrows 16 characters below 0x80 to bytes.
inline void narrowAscii16(const char32_t* t, unsigned char* out) {
    const auto* source = reinterpret_cast<const __m128i*>(t);
    const __m128i bytes =
        _mm_packus_epi16(_mm_packs_epi32(_mm_loadu_si128(source), _mm_loadu_si128(source + 1)),
                         _mm_packs_epi32(_mm_loadu_si128(source + 2), _mm_loadu_si128(source + 3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}
#endif

// Simple case folding beyond ASCII: first + stride * i (i < count) folds to itself + delta.
struct FoldRun {
    std::uint32_t first;
    std::uint16_t count;
    std::uint8_t stride;
    std::int32_t delta;
};

constexpr FoldRun kFoldRuns[] = {
#include "CaseFolding.inc"
};

} // namespace

std::optional<std::uint8_t> windows1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<std::uint8_t>(c);
    for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
        if (kWindows1252High[i] == c)
            return static_cast<std::uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

char32_t windows1252Char(std::uint8_t byte) {
    return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char32_t(byte);
}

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

char32_t foldCaseBeyondAscii(char32_t c) {
    // The last run that begins at or before c.
    const FoldRun* run =
        std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), c,
                         [](char32_t value, const FoldRun& r) { return value < r.first; });
    if (run == std::begin(kFoldRuns))
        return c;
    --run;
    const char32_t offset = c - run->first;
    if (offset % run->stride != 0 || offset / run->stride >= run->count)
        return c;
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta);
}

void forEachFold(void (*visit)(char32_t c, char32_t folded, void* context), void* context) {
    for (const FoldRun& run : kFoldRuns) {
        for (std::uint32_t i = 0; i < run.count; ++i) {
            const char32_t c = run.first + run.stride * i;
            visit(c, static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta), context);
        }
    }
    for (char32_t c = U'A'; c <= U'Z'; ++c)
        visit(c, c + 32, context);
}

PageText foldText(std::u32string_view text) {
    PageText folded(text.size(), U'\0');
    char32_t* out = folded.data();
    const char32_t* in = text.data();
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = in[i];
        out[i] = c < 0x80 ? (c - U'A' < 26u ? c + 32 : c) : foldCaseBeyondAscii(c);
    }
    return folded;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<PageText> decodeUtf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    PageText text(size, U'\0'); // at most one character per byte
    char32_t* out = text.data();
    std::size_t i = 0, o = 0;
    while (i < size) {
#if defined(__SSE2__)
        while (i + 16 <= size && widenAscii16(data + i, out + o)) {
            i += 16;
            o += 16;
        }
#endif
        while (i < size && data[i] < 0x80)
            out[o++] = data[i++];
        if (i == size)
            break;
        const unsigned char lead = data[i];
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        char32_t c;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return std::nullopt;
        }
        if (size - i < length || data[i + 1] < low || data[i + 1] > high)
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char b = data[i + k];
            if ((b & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (b & 0x3F);
        }
        out[o++] = c;
        i += length;
    }
    text.resize(o);
    return text;
}

DecodedPage decodePage(std::string_view bytes) {
    if (auto text = decodeUtf8(bytes))
        return {std::move(*text), PageEncoding::Utf8};
    static constexpr auto table = [] {
        std::array<char32_t, 256> t{};
        for (std::size_t b = 0; b < 256; ++b)
            t[b] = (b >= 0x80 && b < 0xA0) ? kWindows1252High[b - 0x80] : char32_t(b);
        return t;
    }();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    PageText text(size, U'\0');
    char32_t* out = text.data();
    std::size_t i = 0;
    while (i < size) {
#if defined(__SSE2__)
        while (i + 16 <= size && widenAscii16(data + i, out + i))
            i += 16;
#endif
        const std::size_t stop = std::min(size, i + 16);
        for (; i < stop; ++i)
            out[i] = table[data[i]];
    }
    return {std::move(text), PageEncoding::Windows1252};
}

namespace {

std::optional<FileError> encodeWindows1252(const PageText& text, std::string& out) {
    const std::size_t n = text.size();
    const char32_t* t = text.data();
    out.resize(n);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        while (i + 16 <= n && allAscii16(t + i)) {
            narrowAscii16(t + i, o + i);
            i += 16;
        }
#endif
        const std::size_t stop = std::min(n, i + 16);
        for (; i < stop; ++i) {
            const char32_t c = t[i];
            if (c < 0x80 || c - 0xA0u < 0x60u) {
                o[i] = static_cast<unsigned char>(c);
                continue;
            }
            const auto byte = windows1252Byte(c);
            if (!byte)
                return unencodable(c, PageEncoding::Windows1252);
            o[i] = *byte;
        }
    }
    return std::nullopt;
}

std::optional<FileError> encodeUtf8(const PageText& text, std::string& out) {
    const char32_t* t = text.data();
    const std::size_t n = text.size();
    // One byte per character to begin with (pages are mostly ASCII); grown when needed.
    out.resize(n);
    std::size_t w = 0;
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        while (i + 16 <= n && w + 16 <= out.size() && allAscii16(t + i)) {
            narrowAscii16(t + i, reinterpret_cast<unsigned char*>(out.data()) + w);
            i += 16;
            w += 16;
        }
#endif
        const std::size_t stop = std::min(n, i + 16);
        if (out.size() - w < 4 * (stop - i))
            out.resize(std::max(out.size() * 2, w + 4 * (stop - i)));
        auto* o = reinterpret_cast<unsigned char*>(out.data());
        for (; i < stop; ++i) {
            const char32_t c = t[i];
            if (c < 0x80) {
                o[w++] = static_cast<unsigned char>(c);
            } else if (c < 0x800) {
                o[w++] = static_cast<unsigned char>(0xC0 | (c >> 6));
                o[w++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            } else if (!isScalarValue(c)) {
                return unencodable(c, PageEncoding::Utf8);
            } else if (c < 0x10000) {
                o[w++] = static_cast<unsigned char>(0xE0 | (c >> 12));
                o[w++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                o[w++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            } else {
                o[w++] = static_cast<unsigned char>(0xF0 | (c >> 18));
                o[w++] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
                o[w++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                o[w++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            }
        }
    }
    out.resize(w);
    return std::nullopt;
}

} // namespace

std::optional<FileError> encodePage(const PageText& text, PageEncoding encoding, std::string& out) {
    return encoding == PageEncoding::Windows1252 ? encodeWindows1252(text, out)
                                                 : encodeUtf8(text, out);
}

} // namespace korvalin
