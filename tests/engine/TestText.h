#pragma once

#include "engine/PageCodec.h"
#include "engine/PageText.h"

#include <random>
#include <string>
#include <string_view>

namespace korvalin::test {

// Page text from UTF-8 source text, so that rows read like the pages they stand for.
inline PageText u(std::string_view utf8) {
    return *decodeUtf8(utf8);
}

inline std::string utf8(const PageText& text) {
    std::string out;
    for (const char32_t c : text)
        appendUtf8(out, c);
    return out;
}

// A random text of length [0, maxLength] over the given characters.
inline PageText randomText(std::mt19937& rng, std::u32string_view alphabet, std::size_t minLength,
                           std::size_t maxLength) {
    std::uniform_int_distribution<std::size_t> length(minLength, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    PageText text(length(rng), U'\0');
    for (char32_t& c : text)
        c = alphabet[pick(rng)];
    return text;
}

// Valid UTF-8 from code points of every length class, surrogates left out.
inline std::string randomUtf8(std::mt19937& rng, std::size_t characters) {
    std::uniform_int_distribution<int> lengthClass(0, 3);
    const char32_t limits[] = {0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
    const char32_t lows[] = {0, 0x80, 0x800, 0x10000};
    std::string bytes;
    for (std::size_t i = 0; i < characters; ++i) {
        const int k = lengthClass(rng);
        std::uniform_int_distribution<char32_t> value(lows[k], limits[k]);
        char32_t c = value(rng);
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        appendUtf8(bytes, c);
    }
    return bytes;
}

} // namespace korvalin::test
