/*
 * Checks that decodePage and encodePage give back exactly the bytes they were given, and that
 * decoding picks UTF-8 only for strictly valid UTF-8 and Windows-1252 for anything else.
 * decodePage yields a DecodedPage whose encoding and text go straight into encodePage. An empty
 * result from encodePage means success; a set one carries a description and a number. Table rows
 * fix the decision for each kind of malformed sequence and repeat it through findEncoding at
 * shifted offsets. Further rows fix the error text for characters the chosen encoding can't hold.
 */
#include "SimdLevels.h"
#include "TestText.h"

#include "engine/PageCodec.h"

#include <gtest/gtest.h>

#include <random>

namespace korvalin {
namespace {

using test::randomUtf8;

// Draws each byte uniformly from 0–255; with the fixed seeds used below, a failing length and
// iteration come back the same on every run.
std::string randomBytes(std::mt19937& rng, std::size_t length) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(length, '\0');
    for (char& b : bytes)
        b = static_cast<char>(byte(rng));
    return bytes;
}

// The codec's runs of ASCII go 16 at a time where the processor can.
class PageCodecRoundTrip : public test::AtEverySimdLevel {};
// Instantiates the TEST_P cases below for each parameter the macro supplies, so every round trip
// runs at each level the fixture offers.
KORVALIN_AT_EVERY_SIMD_LEVEL(PageCodecRoundTrip);

TEST_P(PageCodecRoundTrip, RandomBytesComeBackByteForByte) {
    std::mt19937 rng(4711);
    int windows1252Files = 0;
    // Lengths 7–9 and 15–17 sit around the 16-character runs named above, 65537 spans many of
    // them, and 0 covers the empty page.
    for (std::size_t length : {0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 100, 1000, 65537}) {
        for (int i = 0; i < 40; ++i) {
            const std::string bytes = randomBytes(rng, length);
            const DecodedPage page = decodePage(bytes);
            // Random bytes are seldom valid UTF-8, so most pages land here; Windows-1252 gives one
            // character per byte, hence the equal sizes.
            if (page.encoding == PageEncoding::Windows1252) {
                ++windows1252Files;
                EXPECT_EQ(page.text.size(), bytes.size());
            }
            std::string encoded;
            ASSERT_FALSE(encodePage(page.text, page.encoding, encoded));
            ASSERT_EQ(encoded, bytes) << "length " << length;
        }
    }
    // Fails if the Windows-1252 branch was never taken, which would leave the size check above
    // unexercised.
    EXPECT_GT(windows1252Files, 0);
}

TEST_P(PageCodecRoundTrip, RandomUtf8ComesBackByteForByte) {
    std::mt19937 rng(815);
    for (std::size_t characters : {0, 1, 5, 64, 1000, 20000}) {
        for (int i = 0; i < 20; ++i) {
            const std::string bytes = randomUtf8(rng, characters);
            const DecodedPage page = decodePage(bytes);
            ASSERT_EQ(page.encoding, PageEncoding::Utf8);
            // Valid UTF-8 must always be read as UTF-8 with one text element per generated
            // character, e.g. 1000 characters give size 1000 whatever their byte lengths.
            ASSERT_EQ(page.text.size(), characters);
            std::string encoded;
            ASSERT_FALSE(encodePage(page.text, page.encoding, encoded));
            ASSERT_EQ(encoded, bytes);
        }
    }
}

// The 256 values include lone continuation bytes such as 0x80, so the page can't be UTF-8, and
// each value, the unassigned 0x81, 0x8D, 0x8F, 0x90 and 0x9D included, must map back to its own
// byte.
TEST(PageCodec, EveryByteValueSurvivesWindows1252) {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    const DecodedPage page = decodePage(bytes);
    ASSERT_EQ(page.encoding, PageEncoding::Windows1252);
    std::string encoded;
    ASSERT_FALSE(encodePage(page.text, page.encoding, encoded));
    EXPECT_EQ(encoded, bytes);
}

struct DecodeRow {
    const char* name;
    std::string bytes;
    PageEncoding encoding;
    PageText text;
};

TEST(PageCodec, DecidesStrictlyBetweenUtf8AndWindows1252) {
    // A leading byte order mark stays in the text as U+FEFF; each malformed row falls back to
    // Windows-1252 as a whole, so the overlong C0 AF becomes the two characters À and ¯.
    const DecodeRow rows[] = {
        {"empty", "", PageEncoding::Utf8, U""},
        {"ASCII", "<p>a</p>", PageEncoding::Utf8, U"<p>a</p>"},
        {"two-byte", "\xC3\xA4", PageEncoding::Utf8, U"ä"},
        {"three-byte", "\xE2\x82\xAC", PageEncoding::Utf8, U"€"},
        {"four-byte", "\xF0\x9F\x98\x80", PageEncoding::Utf8, U"\U0001F600"},
        {"highest code point", "\xF4\x8F\xBF\xBF", PageEncoding::Utf8, U"\U0010FFFF"},
        {"byte order mark is a character", "\xEF\xBB\xBFx", PageEncoding::Utf8, U"\uFEFFx"},
        {"overlong two-byte", "\xC0\xAF", PageEncoding::Windows1252, U"À¯"},
        {"overlong three-byte", "\xE0\x80\xAF", PageEncoding::Windows1252, U"à€¯"},
        {"overlong four-byte", "\xF0\x80\x80\xAF", PageEncoding::Windows1252, U"ð€€¯"},
        {"surrogate", "\xED\xA0\x80", PageEncoding::Windows1252, U"í\u00A0€"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", PageEncoding::Windows1252, U"ô\u0090€€"},
        {"lead byte F5", "\xF5\x80\x80\x80", PageEncoding::Windows1252, U"õ€€€"},
        {"truncated at end", "a\xC3", PageEncoding::Windows1252, U"aÃ"},
        {"lone continuation", "\x80", PageEncoding::Windows1252, U"€"},
        {"Latin-1 umlaut", "Gr\xFC\xDF", PageEncoding::Windows1252, U"Grüß"},
        {"Windows-1252 letters", "\x8A\x9A\x8C\x9C\x8E\x9E\x9F\xFF", PageEncoding::Windows1252,
         U"ŠšŒœŽžŸÿ"},
        {"unassigned bytes", "\x81\x8D\x8F\x90\x9D", PageEncoding::Windows1252,
         U"\u0081\u008D\u008F\u0090\u009D"},
    };
    for (const DecodeRow& row : rows) {
        SCOPED_TRACE(row.name);
        const DecodedPage page = decodePage(row.bytes);
        EXPECT_EQ(page.encoding, row.encoding);
        EXPECT_EQ(page.text, row.text);
        // The same rows at every place in a block of the block-wise check.
        for (std::size_t pad = 0; pad < 70; ++pad) {
            // Prefixes of 0 to 69 ASCII letters move the row to every start offset, and the
            // decision is expected to stay the same at each.
            const std::string padded = std::string(pad, 'a') + row.bytes;
            EXPECT_EQ(findEncoding(padded).encoding, row.encoding) << "after " << pad << " bytes";
        }
    }
}

struct EncodeErrorRow {
    const char* name;
    PageText text;
    PageEncoding encoding;
    const char* description;
};

TEST(PageCodec, UnencodableCharacterIsAnError) {
    // Only the first unencodable character is named (☃ before 😀); a character with a visible form
    // is quoted with its code point, U+0080 is given by number alone, and UTF-8 rejects surrogates
    // and values above U+10FFFF.
    const EncodeErrorRow rows[] = {
        {"Greek letter in Windows-1252", U"abc Ω", PageEncoding::Windows1252,
         "Das Zeichen »Ω« (U+03A9) lässt sich in der Kodierung dieser Datei (Windows-1252) "
         "nicht speichern"},
        {"first of several is named", U"\u2603 \U0001F600", PageEncoding::Windows1252,
         "Das Zeichen »☃« (U+2603) lässt sich in der Kodierung dieser Datei (Windows-1252) "
         "nicht speichern"},
        {"C1 control that no byte stands for", U"\u0080", PageEncoding::Windows1252,
         "Das Zeichen U+0080 lässt sich in der Kodierung dieser Datei (Windows-1252) nicht "
         "speichern"},
        {"surrogate in UTF-8", PageText(1, char32_t(0xD800)), PageEncoding::Utf8,
         "Das Zeichen U+D800 ist kein Unicode-Zeichen und lässt sich nicht als UTF-8 speichern"},
        {"beyond Unicode in UTF-8", PageText(1, char32_t(0x110000)), PageEncoding::Utf8,
         "Das Zeichen U+110000 ist kein Unicode-Zeichen und lässt sich nicht als UTF-8 "
         "speichern"},
    };
    for (const EncodeErrorRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::string out;
        const auto error = encodePage(row.text, row.encoding, out);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description, row.description);
        EXPECT_EQ(error->number, 84);
    }
}

TEST(PageCodec, Windows1252HoldsItsOwnLetters) {
    std::string out;
    // Letters that Windows-1252 places at 0x80–0x9F map back to those bytes, Latin-1 letters such
    // as ä to their own code value.
    ASSERT_FALSE(encodePage(U"€ŠšŒœŽžŸÿäÄß", PageEncoding::Windows1252, out));
    EXPECT_EQ(out, "\x80\x8A\x9A\x8C\x9C\x8E\x9E\x9F\xFF\xE4\xC4\xDF");
}

} // namespace
} // namespace korvalin
