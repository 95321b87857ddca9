#include "SimdLevels.h"
#include "TestText.h"

#include "engine/CharSource.h"
#include "engine/MarkupScanner.h"
#include "engine/UnitSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace korvalin {
namespace {

// Texts over a few values that the sets hold, and values that differ from them only in bits the
// compares must not drop (a case bit, a high byte of a wider unit); hits are rare enough that
// the searches run over whole blocks between them.
template <class Unit> std::basic_string<Unit> randomUnits(std::mt19937& rng, std::size_t length) {
    const Unit common[] = {Unit('_'), Unit(' '), Unit('a' ^ 0x20), Unit(0xE4),
                           Unit(sizeof(Unit) > 1 ? 0x161 : 0xC3)};
    const Unit rare[] = {Unit('a'), Unit('b'), Unit('<'), Unit('>'), Unit(0xC4)};
    std::uniform_int_distribution<int> roll(0, 99);
    std::uniform_int_distribution<std::size_t> pick(0, 4);
    std::basic_string<Unit> text(length, Unit(0));
    for (Unit& unit : text)
        unit = roll(rng) < 6 ? rare[pick(rng)] : common[pick(rng)];
    return text;
}

template <class Unit> std::vector<Unit> randomSet(std::mt19937& rng) {
    const Unit values[] = {Unit('a'), Unit('A'), Unit('b'), Unit('<'), Unit(0xC4), Unit(0xE4)};
    std::uniform_int_distribution<std::size_t> size(1, 4), pick(0, std::size(values) - 1);
    std::vector<Unit> set(size(rng));
    for (Unit& unit : set)
        unit = values[pick(rng)];
    return set;
}

template <class Unit> bool holds(const std::vector<Unit>& set, Unit unit) {
    return std::find(set.begin(), set.end(), unit) != set.end();
}

class UnitSearch : public test::AtEverySimdLevel {
protected:
    // Both searches against a unit-by-unit reading, from every start near a block's edge to
    // limits near the end.
    template <class Unit> void compareWithReading(unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<std::size_t> length(0, 300), distance(0, 40);
        for (int i = 0; i < 3000; ++i) {
            const std::basic_string<Unit> text = randomUnits<Unit>(rng, length(rng));
            const std::vector<Unit> first = randomSet<Unit>(rng), last = randomSet<Unit>(rng);
            const std::size_t gap = distance(rng);
            std::uniform_int_distribution<std::size_t> at(0, text.size());
            const std::size_t pos = at(rng), limit = std::max(pos, at(rng));
            std::size_t expected = pos;
            while (expected < limit && !holds(first, text[expected]))
                ++expected;
            ASSERT_EQ(findAnyOf(text.data(), pos, limit, first.data(), first.size()), expected)
                << i;
            // The second unit must be readable: the pair search stops `gap` before the end.
            const std::size_t pairLimit = std::min(limit, text.size() - std::min(gap, text.size()));
            expected = pos;
            while (expected < pairLimit &&
                   !(holds(first, text[expected]) && holds(last, text[expected + gap])))
                ++expected;
            ASSERT_EQ(findPair(text.data(), pos, std::max(pos, pairLimit), first.data(),
                               first.size(), last.data(), last.size(), gap),
                      std::max(pos, expected))
                << i;
        }
    }

    // The search for whole masked texts against a reading unit by unit: texts of every length
    // around the blocks' sizes, planted in both cases among near misses, overlapping or not, from
    // every start near a block's edge to limits at the last place where the text can still be
    // read, one at a time or many.
    template <class Unit> void compareMaskedWithReading(unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<std::size_t> length(0, 300), textLength(1, 40);
        std::bernoulli_distribution coin;
        const Unit letters[] = {Unit('a'), Unit('b'), Unit(0xE4), Unit('_')};
        std::uniform_int_distribution<std::size_t> pick(0, std::size(letters) - 1);
        for (int i = 0; i < 3000; ++i) {
            // Letters have a case bit that the mask may drop; '_' has none.
            std::basic_string<Unit> value, mask;
            for (std::size_t k = textLength(rng); k > 0; --k) {
                const Unit letter = letters[pick(rng)];
                const Unit bit = letter != Unit('_') && coin(rng) ? Unit(0x20) : Unit(0);
                value += static_cast<Unit>(letter | bit);
                mask += bit;
            }
            const std::size_t n = value.size();
            std::basic_string<Unit> text = randomUnits<Unit>(rng, length(rng));
            std::uniform_int_distribution<std::size_t> at(0, text.size());
            for (int planted = 0; planted < 8 && text.size() >= n; ++planted) {
                // Either case of each letter the mask lets go, or one unit off.
                const std::size_t where = at(rng) % (text.size() - n + 1);
                for (std::size_t k = 0; k < n; ++k)
                    text[where + k] = static_cast<Unit>(value[k] ^ (coin(rng) ? mask[k] : 0));
                if (coin(rng))
                    text[where + at(rng) % n] ^= Unit(0x40);
            }
            const std::size_t blocks = (n + kMaskedBlock - 1) / kMaskedBlock * kMaskedBlock;
            value.resize(blocks, static_cast<Unit>(~Unit(0)));
            mask.resize(blocks, static_cast<Unit>(~Unit(0)));
            const MaskedUnits<Unit> masked{value.data(), mask.data(), n};
            // Every start below the limit must leave the whole text readable.
            const std::size_t starts = text.size() >= n ? text.size() - n + 1 : 0;
            std::uniform_int_distribution<std::size_t> below(0, starts);
            const std::size_t pos = below(rng), limit = std::max(pos, below(rng));
            auto standsAt = [&](std::size_t p) {
                for (std::size_t k = 0; k < n; ++k) {
                    if ((text[p + k] | mask[k]) != value[k])
                        return false;
                }
                return true;
            };
            // Leftmost first and apart, as many as there is room for.
            for (const std::size_t room : {1, 2, 64}) {
                std::vector<std::size_t> expected;
                std::size_t behind = pos;
                for (std::size_t p = pos; p < limit && expected.size() < room;) {
                    if (!standsAt(p)) {
                        ++p;
                        continue;
                    }
                    expected.push_back(p);
                    p = behind = p + n;
                }
                if (expected.size() < room)
                    behind = std::max(behind, limit);
                std::vector<std::size_t> found(room);
                std::size_t moved = pos;
                found.resize(findMasked(text.data(), moved, limit, masked, found.data(), room));
                ASSERT_EQ(found, expected) << i << " room " << room;
                ASSERT_EQ(moved, behind) << i << " room " << room;
            }
        }
    }
};
KORVALIN_AT_EVERY_SIMD_LEVEL(UnitSearch);

TEST_P(UnitSearch, FindsWhatAReadingUnitByUnitFindsInBytes) {
    compareWithReading<unsigned char>(11);
}

TEST_P(UnitSearch, FindsWhatAReadingUnitByUnitFindsInCharacters) {
    compareWithReading<char32_t>(12);
}

TEST_P(UnitSearch, FindsWholeMaskedTextsWhereAReadingUnitByUnitFindsThem) {
    compareMaskedWithReading<unsigned char>(13);
    compareMaskedWithReading<char32_t>(14);
}

class BracketCursorScan : public test::AtEverySimdLevel {
protected:
    template <class Unit> void compareWithReading(unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<std::size_t> length(0, 400);
        for (int i = 0; i < 2000; ++i) {
            // '=' and '?' lie next to the brackets; 0xBC, 0xBE and 0x13E share their low bits.
            std::basic_string<Unit> text = randomUnits<Unit>(rng, length(rng));
            std::uniform_int_distribution<std::size_t> at(0, text.size());
            for (const Unit near : {Unit('='), Unit('?'), Unit(0xBC), Unit(0xBE),
                                    Unit(sizeof(Unit) > 1 ? 0x13E : '>')})
                if (!text.empty())
                    text[at(rng) % text.size()] = near;
            const std::size_t from = at(rng), to = std::max(from, at(rng));
            std::vector<std::size_t> expected, found;
            for (std::size_t k = from; k < to; ++k) {
                if (text[k] == '<' || text[k] == '>')
                    expected.push_back(k);
            }
            BracketCursor<Unit> cursor(text.data(), from, to);
            for (std::size_t k; (k = cursor.next()) < to;)
                found.push_back(k);
            ASSERT_EQ(found, expected) << i;
        }
    }
};
KORVALIN_AT_EVERY_SIMD_LEVEL(BracketCursorScan);

TEST_P(BracketCursorScan, FindsEveryBracketInBytes) {
    compareWithReading<unsigned char>(21);
}

TEST_P(BracketCursorScan, FindsEveryBracketInCharacters) {
    compareWithReading<char32_t>(22);
}

// Characters are counted block-wise over long stretches of UTF-8.
class CharCount : public test::AtEverySimdLevel {};
KORVALIN_AT_EVERY_SIMD_LEVEL(CharCount);

TEST_P(CharCount, CountsCharactersOfLongStretches) {
    std::mt19937 rng(77);
    for (const std::size_t length : {0, 1, 15, 16, 17, 4079, 4080, 4081, 9000, 70000}) {
        const std::string bytes =
            test::utf8(test::randomText(rng, U"aä€\U0001F600", length, length));
        const auto* units = reinterpret_cast<const unsigned char*>(bytes.data());
        EXPECT_EQ(source::Utf8::countChars(units, 0, bytes.size()), length);
        if (bytes.size() > 3) {
            const std::size_t from = source::Utf8::charLength(units, 0);
            EXPECT_EQ(source::Utf8::countChars(units, from, bytes.size()), length - 1);
        }
    }
}

} // namespace
} // namespace korvalin
