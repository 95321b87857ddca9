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

} // namespace korvalin::test
