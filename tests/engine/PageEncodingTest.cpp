/*
 * Checks two decisions made on raw page bytes. unsupportedEncoding rejects UTF-16 and UTF-32
 * pages, with or without a byte order mark, and lets everything else through. findEncoding and
 * decodePage choose between UTF-8 and Windows-1252 by weighing valid multi-byte characters against
 * stray bytes. That choice is checked on the whole string and through the source-based
 * findEncoding for several seeds. The decoded page must then encode back to its original bytes.
 */
#include "WindowedSource.h"

#include "engine/PageCodec.h"
#include "engine/PageEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace korvalin {
namespace {

using namespace std::string_literals;

// A text of characters below U+0100 in UTF-16 LE.
std::string utf16Le(std::string_view latin1) {
    // Appending a zero byte after each byte gives the little-endian unit of a character below
    // U+0100, e.g. FC becomes FC 00, that is U+00FC.
    std::string bytes;
    for (const char c : latin1) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// Pages without a mark are recognised even from one character such as T 00. A stray NUL, a few
// NULs in UTF-8, a zero after every eighth letter, only zeros, an odd length or a lone low
// surrogate must not count as UTF-16 or UTF-32.
TEST(PageEncoding, TellsUtf16AndUtf32WithOrWithoutByteOrderMark) {
    // Built to at least three sample lengths, so the check sees only a prefix while the size
    // passed in is far larger.
    const std::string longUtf16 = [] {
        std::string page;
        while (page.size() < 3 * kEncodingSample)
            page += utf16Le("<p>Gr\xFC\xDF"
                            "e</p>\r\n");
        return page;
    }();
    // The UTF-32 LE mark begins with the UTF-16 LE mark FF FE, so those rows need the two zero
    // bytes that follow to tell them apart. The last row starts with FF but is followed by a
    // letter, not FE, so it is no mark. In the Greek row, 3D D8 00 DE form a high–low surrogate
    // pair that must pass as UTF-16.
    const struct {
        const char* name;
        std::string bytes;
        const char* encoding; // as the failure names it; null: the page is edited
    } rows[] = {
        {"UTF-16 LE with mark", "\xFF\xFE<\0p\0>\0"s, "UTF-16-kodiert (Little Endian)"},
        {"UTF-16 BE with mark", "\xFE\xFF\0<\0p"s, "UTF-16-kodiert (Big Endian)"},
        {"UTF-32 LE with mark", "\xFF\xFE\0\0x\0\0\0"s, "UTF-32-kodiert (Little Endian)"},
        {"UTF-32 BE with mark", "\0\0\xFE\xFF\0\0\0x"s, "UTF-32-kodiert (Big Endian)"},
        {"UTF-16 LE",
         utf16Le("<p>Gr\xFC\xDF"
                 "e</p>"),
         "UTF-16-kodiert (Little Endian, ohne Byte-Order-Mark)"},
        {"UTF-16 BE", "\0<\0p\0>\0G\0r\0\xFC\0\xDF\0e"s,
         "UTF-16-kodiert (Big Endian, ohne Byte-Order-Mark)"},
        {"UTF-32 LE", "<\0\0\0p\0\0\0\xFC\0\0\0"s,
         "UTF-32-kodiert (Little Endian, ohne Byte-Order-Mark)"},
        {"UTF-32 BE", "\0\0\0<\0\0\0p\0\0\0\xFC"s,
         "UTF-32-kodiert (Big Endian, ohne Byte-Order-Mark)"},
        {"one character in UTF-16 LE", "T\0"s,
         "UTF-16-kodiert (Little Endian, ohne Byte-Order-Mark)"},
        {"one character in UTF-16 BE", "\0T"s, "UTF-16-kodiert (Big Endian, ohne Byte-Order-Mark)"},
        {"one character in UTF-32 LE", "T\0\0\0"s,
         "UTF-32-kodiert (Little Endian, ohne Byte-Order-Mark)"},
        {"one character in UTF-32 BE", "\0\0\0T"s,
         "UTF-32-kodiert (Big Endian, ohne Byte-Order-Mark)"},
        {"UTF-16 LE with Greek letters and a surrogate pair",
         "<\0p\0>\0\xA9\x03\xB1\x03=\xD8\0\xDE<\0/\0p\0>\0"s,
         "UTF-16-kodiert (Little Endian, ohne Byte-Order-Mark)"},
        {"UTF-16 LE longer than the part looked at", longUtf16,
         "UTF-16-kodiert (Little Endian, ohne Byte-Order-Mark)"},
        {"Windows-1252 with a stray NUL", "<p>Gr\xFC\xDF\0e</p>"s, nullptr},
        {"UTF-8 with a few NULs", "<p>\xC3\xA4\0b\0c</p>\0\0x"s, nullptr},
        {"a NUL after every eighth letter", "abcdefg\0hijklmn\0opqrstu\0"s, nullptr},
        {"nothing but NULs", "\0\0\0\0"s, nullptr},
        {"odd length", "T\0X"s, nullptr},
        {"UTF-16 LE but for a lone low surrogate",
         "a\0b\0\0\xDC"
         "c\0"s,
         nullptr},
        {"empty", ""s, nullptr},
        {"ASCII", "<p>x</p>"s, nullptr},
        {"Windows-1252 beginning with \"ÿ\" and a letter", "\xFFx"s, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The function sees no byte past kEncodingSample but gets the full size of the page.
        const auto error =
            unsupportedEncoding(row.bytes.substr(0, kEncodingSample), row.bytes.size());
        if (!row.encoding) {
            // gtest streams the description only when the expectation fails, that is only when
            // error is set.
            EXPECT_FALSE(error) << error->description;
            continue;
        }
        ASSERT_TRUE(error);
        // Each rejected page gets the same fixed sentence with the row's encoding spliced in, and
        // the same number.
        EXPECT_EQ(error->description,
                  std::string("Die Datei ist ") + row.encoding +
                      "; Korvalin bearbeitet nur UTF-8- und Windows-1252-Dateien");
        EXPECT_EQ(error->number, 84);
    }
}

// With no stray byte a page is UTF-8; otherwise its multi-byte characters must strictly outnumber
// its stray bytes. One ö against one FC is a tie and gives Windows-1252, and Windows-1252 findings
// report 0 strays.
TEST(PageEncoding, ReadsAPageAsUtf8WhenItsCharactersOutnumberItsStrayBytes) {
    // In the overlong row, C0 AF counts as two stray bytes and ED A0 80 as three: 5 strays against
    // 7 euro signs still gives UTF-8.
    const struct {
        const char* name;
        std::string bytes;
        PageEncoding encoding;
        std::uint64_t strays;
    } rows[] = {
        {"ASCII", "<p>x</p>", PageEncoding::Utf8, 0},
        {"valid UTF-8", "S\xC3\xBC\xC3\x9F", PageEncoding::Utf8, 0},
        {"two characters, one Windows-1252 letter", "S\xC3\xBC\xC3\x9F, M\xFCller",
         PageEncoding::Utf8, 1},
        {"as many characters as stray bytes", "\xC3\xB6 M\xFCller", PageEncoding::Windows1252, 0},
        {"Windows-1252 only", "S\xFC\xDF", PageEncoding::Windows1252, 0},
        {"Windows-1252 that happens to hold a UTF-8 sequence", "\xC3\xA4 f\xFCr \xC4rger",
         PageEncoding::Windows1252, 0},
        {"a continuation without its lead", "\xC3\xA4\xC3\xB6\x80", PageEncoding::Utf8, 1},
        {"a lead without its continuation", "\xC3\xA4\xC3\xB6\xC3 ", PageEncoding::Utf8, 1},
        {"a sequence cut off by the page's end", "\xC3\xA4\xC3\xB6\xC3\xBC x\xE2\x82",
         PageEncoding::Utf8, 2},
        {"overlong, surrogate and beyond U+10FFFF are stray bytes",
         "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
         "\xC0\xAF\xED\xA0\x80",
         PageEncoding::Utf8, 5},
        {"stray bytes first, characters after",
         std::string(40, '\xFC') +
             [] {
                 // 40 stray FC bytes followed by 41 euro signs: 41 > 40, so UTF-8 with 40 strays,
                 // although the page opens with strays.
                 std::string many;
                 for (int i = 0; i < 41; ++i)
                     many += "\xE2\x82\xAC";
                 return many;
             }(),
         PageEncoding::Utf8, 40},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const EncodingFinding whole = findEncoding(row.bytes);
        EXPECT_EQ(whole.encoding, row.encoding);
        EXPECT_EQ(whole.strayBytes, row.strays);
        // For each of 20 seeds, the source-based overload must reach the same finding; its empty
        // return value means success.
        for (unsigned seed = 0; seed < 20; ++seed) {
            test::WindowedSource windowed(row.bytes, seed);
            EncodingFinding finding;
            ASSERT_FALSE(findEncoding(windowed, finding));
            EXPECT_EQ(finding.encoding, row.encoding);
            EXPECT_EQ(finding.strayBytes, row.strays);
        }
        const DecodedPage page = decodePage(row.bytes);
        EXPECT_EQ(page.encoding, row.encoding);
        EXPECT_EQ(page.strayBytes, row.strays);
        std::string encoded;
        // This overload takes the whole DecodedPage, stray bytes included, and must rebuild the
        // original bytes exactly.
        ASSERT_FALSE(encodePage(page, encoded));
        EXPECT_EQ(encoded, row.bytes);
    }
}

// A stray byte becomes a character of its own, which no text holds; the text with it comes back
// as the page's bytes, but a text of characters never holds one.
TEST(PageEncoding, StrayBytesComeBackAsTheyWere) {
    // Two characters against one stray FC make the page UTF-8. The stray becomes strayChar(0xFC),
    // which the encoder reports as U+DCFC, a surrogate, so the text-only encodePage refuses it.
    const DecodedPage page = decodePage("\xC3\xA4\xC3\xB6\xFC");
    EXPECT_EQ(page.text, PageText(U"äö") + strayChar(0xFC));
    std::string out;
    const auto error = encodePage(page.text, PageEncoding::Utf8, out);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description,
              "Das Zeichen U+DCFC ist kein Unicode-Zeichen und lässt sich nicht als UTF-8 "
              "speichern");
}

} // namespace
} // namespace korvalin
