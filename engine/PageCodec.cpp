/*
 * Converts whole pages between bytes and PageText, one char32_t per character, in the two
 * encodings the rules handle: UTF-8 and Windows-1252. decodePage lets findEncoding choose the
 * encoding. A UTF-8 page keeps each stray byte as strayChar(byte), and encodePage of the resulting
 * DecodedPage writes those bytes back. Every conversion loop alternates between two paths: an SSE2
 * run over 16 ASCII units, used when the build has SSE2 and simdLevel() allows it, and a scalar
 * block of at most 16 units. A character the target encoding cannot hold ends the conversion with
 * the FileError built by unencodable.
 */
#include "PageCodec.h"

#include "Simd.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvalin {

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves unassigned map to the
// C1 control of the same value, so that every byte survives a round trip.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Excludes the surrogates U+D800..U+DFFF and everything above U+10FFFF; encodeUtf8 refuses any
// other value.
bool isScalarValue(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Whether the character can stand between » and « in a message without confusing the reader.
bool isShowable(char32_t c) {
    // Leaves out the C0 controls, DEL and the C1 controls U+0080..U+009F.
    return isScalarValue(c) && c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
}

// Always prints at least four hex digits: 0xE9 gives "U+00E9" and 0x1F600 gives "U+1F600". Even
// the largest 32-bit value needs only 11 bytes of the buffer.
std::string codeText(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

FileError unencodable(char32_t c, PageEncoding encoding) {
    std::string description = "Das Zeichen ";
    // Only a showable character is quoted as itself; any other is given by its code alone.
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
    // The movemask collects the top bit of each byte, so any byte of 0x80 or more makes it
    // non-zero and stops the function before anything is stored.
    if (_mm_movemask_epi8(v) != 0)
        return false;
    const __m128i zero = _mm_setzero_si128();
    // Two rounds of interleaving with zero widen the bytes to 16 and then 32 bits, and the four
    // stores write 16 characters (64 bytes).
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
    // ORing the four loads lets a single test cover all 16 characters. A lane is zero after
    // masking off the low 7 bits only if its character was below 0x80 in every load, and four zero
    // lanes give the full 0xFFFF mask.
    const __m128i any =
        _mm_or_si128(_mm_or_si128(_mm_loadu_si128(source), _mm_loadu_si128(source + 1)),
                     _mm_or_si128(_mm_loadu_si128(source + 2), _mm_loadu_si128(source + 3)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, _mm_set1_epi32(~0x7F)),
                                             _mm_setzero_si128())) == 0xFFFF;
}

// Narrows 16 characters below 0x80 to bytes.
inline void narrowAscii16(const char32_t* t, unsigned char* out) {
    const auto* source = reinterpret_cast<const __m128i*>(t);
    // The saturating packs pass values below 0x80 unchanged, so callers must check allAscii16
    // first; larger values would be clamped.
    const __m128i bytes =
        _mm_packus_epi16(_mm_packs_epi32(_mm_loadu_si128(source), _mm_loadu_si128(source + 1)),
                         _mm_packs_epi32(_mm_loadu_si128(source + 2), _mm_loadu_si128(source + 3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}
#endif

} // namespace

std::optional<std::uint8_t> windows1252Byte(char32_t c) {
    // ASCII and 0xA0..0xFF are the same in both encodings. Only 0x80..0x9F need the table,
    // searched linearly: U+20AC is found at index 0 and gives 0x80. U+0080 is not in the table, so
    // it gives nullopt.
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

namespace {

// UTF-8 into characters, each stray byte into strayChar(byte) when `strays` (otherwise a stray
// byte fails it).
std::optional<PageText> decodeUtf8Text(std::string_view bytes, bool strays) {
    [[maybe_unused]] const bool vector = simdLevel() != SimdLevel::Plain; // the ASCII runs
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // Every character takes at least one byte, so the text can never need more slots than there
    // are bytes; it is shrunk to o at the end.
    PageText text(size, U'\0'); // at most one character per byte
    char32_t* out = text.data();
    std::size_t i = 0, o = 0;
    while (i < size) {
#if defined(__SSE2__)
        while (vector && i + 16 <= size && widenAscii16(data + i, out + o)) {
            i += 16;
            o += 16;
        }
#endif
        while (i < size && data[i] < 0x80)
            out[o++] = data[i++];
        if (i == size)
            break;
        const std::size_t length = utf8SequenceAt(data + i, size - i);
        // A length of 0 is handled as a stray byte. It either fails strict decoding or becomes one
        // character, and decoding moves past exactly that one byte.
        if (length == 0) {
            if (!strays)
                return std::nullopt;
            out[o++] = strayChar(data[i++]);
            continue;
        }
        out[o++] = utf8Decode(data + i, length);
        i += length;
    }
    text.resize(o);
    return text;
}

} // namespace

std::optional<PageText> decodeUtf8(std::string_view bytes) {
    return decodeUtf8Text(bytes, false);
}

PageText decodeUtf8WithStrays(std::string_view bytes) {
    // With strays allowed, decodeUtf8Text has no path that returns nullopt, so the dereference
    // always finds a value.
    return std::move(*decodeUtf8Text(bytes, true));
}

DecodedPage decodePage(std::string_view bytes) {
    const EncodingFinding finding = findEncoding(bytes);
    if (finding.encoding == PageEncoding::Utf8)
        return {decodeUtf8WithStrays(bytes), PageEncoding::Utf8, finding.strayBytes};
    // The table is built at compile time and maps each of the 256 byte values to a character.
    // Because every byte maps to exactly one character, the output index can stay equal to the
    // input index.
    static constexpr auto table = [] {
        std::array<char32_t, 256> t{};
        for (std::size_t b = 0; b < 256; ++b)
            t[b] = (b >= 0x80 && b < 0xA0) ? kWindows1252High[b - 0x80] : char32_t(b);
        return t;
    }();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    [[maybe_unused]] const bool vector = simdLevel() != SimdLevel::Plain; // the ASCII runs
    PageText text(size, U'\0');
    char32_t* out = text.data();
    std::size_t i = 0;
    while (i < size) {
#if defined(__SSE2__)
        while (vector && i + 16 <= size && widenAscii16(data + i, out + i))
            i += 16;
#endif
        // A scalar block of up to 16 bytes always moves past the byte that stopped the vector run,
        // so the outer loop keeps making progress.
        const std::size_t stop = std::min(size, i + 16);
        for (; i < stop; ++i)
            out[i] = table[data[i]];
    }
    return {std::move(text), PageEncoding::Windows1252};
}

namespace {

std::optional<FileError> encodeWindows1252(const PageText& text, std::string& out) {
    [[maybe_unused]] const bool vector = simdLevel() != SimdLevel::Plain; // the ASCII runs
    const std::size_t n = text.size();
    const char32_t* t = text.data();
    out.resize(n);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        while (vector && i + 16 <= n && allAscii16(t + i)) {
            narrowAscii16(t + i, o + i);
            i += 16;
        }
#endif
        const std::size_t stop = std::min(n, i + 16);
        for (; i < stop; ++i) {
            const char32_t c = t[i];
            // The unsigned subtraction wraps for c below 0xA0, so a single comparison tests the
            // range 0xA0..0xFF. For example, 0x9F wraps to a huge value and falls through to the
            // table lookup.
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

std::optional<FileError> encodeUtf8(const PageText& text, bool strays, std::string& out) {
    [[maybe_unused]] const bool vector = simdLevel() != SimdLevel::Plain; // the ASCII runs
    const char32_t* t = text.data();
    const std::size_t n = text.size();
    // One byte per character to begin with (pages are mostly ASCII); grown when needed.
    out.resize(n);
    std::size_t w = 0;
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // The vector run also needs 16 free bytes in out, because w can run ahead of i once
        // multi-byte characters have been written.
        while (vector && i + 16 <= n && w + 16 <= out.size() && allAscii16(t + i)) {
            narrowAscii16(t + i, reinterpret_cast<unsigned char*>(out.data()) + w);
            i += 16;
            w += 16;
        }
#endif
        const std::size_t stop = std::min(n, i + 16);
        // A block of k characters needs at most 4k bytes. When less room is left, out grows to
        // twice its size, or to more if that is still too little; o is read again after this
        // because resizing may move the data.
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
            } else if (strays && c - strayChar(0x80) < 0x80) {
                o[w++] = static_cast<unsigned char>(c - strayChar(0));
            } else if (!isScalarValue(c)) {
                return unencodable(c, PageEncoding::Utf8);
            } else if (c < 0x10000) {
                // For example, U+20AC gives E2 82 AC.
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
    // Text that did not come from decodePage has no stray bytes, so a strayChar value is encoded
    // like any other character.
    return encoding == PageEncoding::Windows1252 ? encodeWindows1252(text, out)
                                                 : encodeUtf8(text, false, out);
}

std::optional<FileError> encodePage(const DecodedPage& page, std::string& out) {
    return page.encoding == PageEncoding::Windows1252 ? encodeWindows1252(page.text, out)
                                                      : encodeUtf8(page.text, true, out);
}

} // namespace korvalin
