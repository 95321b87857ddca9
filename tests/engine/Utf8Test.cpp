#include "SimdLevels.h"
#include "TestText.h"

#include "engine/PageCodec.h"
#include "engine/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace korvalin {
namespace {

using test::randomUtf8;

// Strict UTF-8 as the standard defines it, written out here so that it shares nothing with the
// engine: every character in its shortest form, no surrogates, nothing beyond U+10FFFF.
bool validByDefinition(std::string_view bytes) {
    const auto* t = reinterpret_cast<const unsigned char*>(bytes.data());
    constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = t[i];
        const std::size_t n = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        if (n == 0 || bytes.size() - i < n)
            return false;
        char32_t c = lead & kLeadBits[n];
        for (std::size_t k = 1; k < n; ++k) {
            if ((t[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (t[i + k] & 0x3F);
        }
        if ((n > 1 && c < kShortest[n]) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

class Utf8Check : public test::AtEverySimdLevel {};
KORVALIN_AT_EVERY_SIMD_LEVEL(Utf8Check);

// Every pair of bytes, alone (the block checks' tail) and amid ASCII across the edges of 16-
// and 32-byte blocks (their main loops).
TEST_P(Utf8Check, AgreesWithDefinitionOnEveryTwoByteString) {
    const struct {
        std::size_t before, after;
    } places[] = {{0, 0}, {15, 0}, {14, 48}, {15, 47}, {31, 31}, {30, 32}, {62, 0}, {63, 1}};
    int valid = 0;
    for (int pair = 0; pair < 0x10000; ++pair) {
        const std::string two{static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
        const bool expected = validByDefinition(two);
        valid += expected;
        ASSERT_EQ(decodeUtf8(two).has_value(), expected) << "decoder: " << std::hex << pair;
        for (const auto& place : places) {
            const std::string bytes =
                std::string(place.before, 'a') + two + std::string(place.after, 'z');
            ASSERT_EQ(isUtf8(bytes), expected)
                << std::hex << pair << std::dec << " after " << place.before << " bytes";
        }
    }
    EXPECT_EQ(valid, 128 * 128 + 30 * 64); // ASCII pairs and U+0080..U+07FF
}

// Longer strings of valid characters of every length with, now and then, a sequence that only
// looks like one: overlong, a surrogate, beyond U+10FFFF, cut short, or a stray byte.
class MixedSequences {
public:
    explicit MixedSequences(unsigned seed) : rng_(seed) {}

    std::string next() {
        static constexpr std::string_view bad[] = {
            "\xC0\x80",
            "\xC1\xBF",
            "\xE0\x80\x80",
            "\xE0\x9F\xBF",
            "\xF0\x80\x80\x80",
            "\xF0\x8F\xBF\xBF",
            "\xED\xA0\x80",
            "\xED\xBF\xBF",
            "\xF4\x90\x80\x80",
            "\xF5\x80\x80\x80",
            "\xF7\xBF\xBF\xBF",
            "\xF8\x88\x80\x80\x80",
            "\xFF",
            "\xFE",
            "\xE2\x82",
            "\xF0\x9F\x98",
            "\xC3",
            "\x80",
            "\xBF",
            "\xC3\xA4\xA4",
        };
        std::uniform_int_distribution<std::size_t> pickBad(0, std::size(bad) - 1);
        std::uniform_int_distribution<int> pieces(1, 30), kind(0, 19), run(1, 40);
        std::string bytes;
        const int count = pieces(rng_);
        for (int p = 0; p < count; ++p) {
            const int k = kind(rng_);
            if (k == 0)
                bytes += bad[pickBad(rng_)];
            else if (k < 5)
                bytes += std::string(static_cast<std::size_t>(run(rng_)), 'x');
            else
                bytes += randomUtf8(rng_, 1);
        }
        return bytes;
    }

    std::mt19937& rng() { return rng_; }

private:
    std::mt19937 rng_;
};

TEST_P(Utf8Check, AgreesWithDefinitionOnMixedSequences) {
    MixedSequences strings(1984);
    int invalid = 0;
    for (int i = 0; i < 30000; ++i) {
        const std::string bytes = strings.next();
        const bool expected = validByDefinition(bytes);
        invalid += !expected;
        ASSERT_EQ(isUtf8(bytes), expected) << testing::PrintToString(bytes);
        ASSERT_EQ(decodeUtf8(bytes).has_value(), expected) << testing::PrintToString(bytes);
    }
    EXPECT_GT(invalid, 10000);
    EXPECT_LT(invalid, 25000);
}

// A page's sequences and stray bytes, counted by the definition: a sequence is what its lead
// byte announces when that much is valid, otherwise the lead is a stray byte.
Utf8Tally tallyByDefinition(std::string_view bytes) {
    Utf8Tally tally;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (lead >= 0x80 && validByDefinition(bytes.substr(i, n))) {
            ++tally.sequences;
            i += n;
        } else {
            tally.strays += lead >= 0x80;
            ++i;
        }
    }
    return tally;
}

// The tally of a page, whole and in pieces of every length as the windows hand them on.
TEST_P(Utf8Check, TalliesSequencesAndStrayBytesByDefinition) {
    MixedSequences strings(1848);
    for (int i = 0; i < 20000; ++i) {
        const std::string bytes = strings.next();
        const Utf8Tally expected = tallyByDefinition(bytes);
        Utf8Tally whole;
        ASSERT_EQ(tallyUtf8(bytes, true, whole), bytes.size());
        ASSERT_EQ(whole.sequences, expected.sequences) << testing::PrintToString(bytes);
        ASSERT_EQ(whole.strays, expected.strays) << testing::PrintToString(bytes);
        std::uniform_int_distribution<std::size_t> piece(4, 40);
        Utf8Tally pieces;
        std::size_t from = 0;
        while (from < bytes.size()) {
            const std::size_t to = std::min(bytes.size(), from + piece(strings.rng()));
            from += tallyUtf8(std::string_view(bytes).substr(from, to - from), to == bytes.size(),
                              pieces);
        }
        ASSERT_EQ(pieces.sequences, expected.sequences) << testing::PrintToString(bytes);
        ASSERT_EQ(pieces.strays, expected.strays) << testing::PrintToString(bytes);
    }
}

// The quick validity check and the decoder agree on valid UTF-8 with single bytes changed,
// removed or cut off, at every distance from a block edge.
TEST_P(Utf8Check, ValidityCheckAgreesWithDecoder) {
    std::mt19937 rng(2718);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> edit(0, 3);
    int invalid = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string bytes = randomUtf8(rng, 1 + i % 40);
        std::uniform_int_distribution<std::size_t> at(0, bytes.size() - 1);
        switch (edit(rng)) {
        case 0:
            bytes[at(rng)] = static_cast<char>(byte(rng));
            break;
        case 1:
            bytes.erase(at(rng), 1);
            break;
        case 2:
            bytes.resize(at(rng));
            break;
        default:
            break; // left valid
        }
        const bool valid = decodeUtf8(bytes).has_value();
        invalid += !valid;
        ASSERT_EQ(isUtf8(bytes), valid) << testing::PrintToString(bytes);
    }
    EXPECT_GT(invalid, 5000);
}

} // namespace
} // namespace korvalin
