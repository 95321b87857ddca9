// The rules on a file's own bytes (applyRule), compared with the step-by-step rules on the
// decoded text, for UTF-8 and Windows-1252 files, with the page held whole and read through
// windows as small as the rules allow.

#include "SimdLevels.h"
#include "StepByStep.h"
#include "TestText.h"
#include "WindowedSource.h"

#include "engine/ApplyRule.h"
#include "engine/PageCodec.h"

#include <QChar>

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace korvalin {
namespace {

using test::u;
using test::WindowedSource;

class Offsets : public ReplacementListener {
public:
    void replaced(std::size_t byteOffset, std::size_t byteLength) override {
        heard.emplace_back(byteOffset, byteLength);
    }
    std::vector<std::pair<std::size_t, std::size_t>> heard;
};

// Text as a page holds it: in UTF-8, strayChar(byte) stands for a stray byte.
std::string encoded(const PageText& text, PageEncoding encoding) {
    std::string bytes;
    EXPECT_FALSE(encodePage(DecodedPage{text, encoding}, bytes)) << test::utf8(text);
    return bytes;
}

// What applyRule must give, worked out on the decoded text by the step-by-step rules. The
// texts hold no line breaks.
struct Expected {
    std::optional<int> error;
    bool changed = false;
    std::string bytes;
    std::size_t replacements = 0;
    std::vector<std::pair<std::size_t, std::size_t>> offsets; // plain rule only
};

Expected expectedOutcome(const std::string& bytes, const RuleSettings& settings) {
    const DecodedPage page = decodePage(bytes);
    const bool ignoreCase = settings.caseRule == CaseRule::IgnoreCase;
    Expected expected;
    PageText result;
    if (settings.mode == ReplaceMode::TextAndHtml) {
        std::vector<std::size_t> positions;
        result = test::slowReplacePlain(page.text, settings.search, settings.replacement,
                                        ignoreCase, settings.radius, settings.nearText, &positions);
        expected.replacements = positions.size();
        std::vector<std::size_t> at(1, 0); // byte offset of every character
        for (const char32_t c : page.text)
            at.push_back(at.back() + encoded(PageText(1, c), page.encoding).size());
        for (const std::size_t p : positions)
            expected.offsets.emplace_back(at[p], at[p + settings.search.size()] - at[p]);
    } else {
        result = test::slowReplaceTagsOrText(page.text, settings.search, settings.replacement,
                                             static_cast<int>(settings.mode), ignoreCase ? 1 : 0,
                                             &expected.replacements);
    }
    if (encodePage(DecodedPage{result, page.encoding}, expected.bytes)) {
        expected.error = kUnencodableCharacterError; // only the replacement can be the cause
        return expected;
    }
    expected.changed = expected.bytes != bytes;
    return expected;
}

std::string describe(const std::string& bytes, const RuleSettings& s) {
    const DecodedPage decoded = decodePage(bytes);
    std::string page = test::utf8(decoded.text);
    if (page.size() > 300)
        page = page.substr(0, 300) + "...";
    const std::string encoding =
        decoded.encoding == PageEncoding::Windows1252 ? "1252"
        : decoded.strayBytes > 0 ? "UTF-8 with " + std::to_string(decoded.strayBytes) + " strays"
                                 : "UTF-8";
    return "page '" + page + "' (" + encoding + ") mode " + std::to_string(int(s.mode)) +
           " search '" + test::utf8(s.search) + "' replacement '" + test::utf8(s.replacement) +
           "' near '" + test::utf8(s.nearText) + "' radius " + std::to_string(s.radius) +
           (s.caseRule == CaseRule::IgnoreCase ? " ignore case" : " exact");
}

// Whether every heard occurrence is one of the search text, in order and apart.
bool heardOccurrences(const std::string& bytes, const RuleSettings& settings,
                      const std::vector<std::pair<std::size_t, std::size_t>>& heard) {
    const PageEncoding encoding = decodePage(bytes).encoding;
    std::size_t end = 0;
    for (const auto& [offset, length] : heard) {
        if (offset < end || offset + length > bytes.size())
            return false;
        end = offset + length;
        const std::string piece = bytes.substr(offset, length);
        PageText occurrence;
        if (encoding == PageEncoding::Utf8)
            occurrence = decodeUtf8(piece).value_or(U"");
        else
            for (const char byte : piece)
                occurrence += windows1252Char(static_cast<std::uint8_t>(byte));
        if (occurrence.size() != settings.search.size())
            return false;
        for (std::size_t i = 0; i < occurrence.size(); ++i) {
            const bool same =
                settings.caseRule == CaseRule::IgnoreCase
                    ? QChar::toCaseFolded(occurrence[i]) == QChar::toCaseFolded(settings.search[i])
                    : occurrence[i] == settings.search[i];
            if (!same)
                return false;
        }
    }
    return true;
}

// Unheard: read through windows with no listener, as the command line's page tool runs (the
// occurrences are then gathered a batch at a time).
enum class Way { Whole, Windowed, DryRun, Unheard };

::testing::AssertionResult sameAsStepByStep(const std::string& bytes, const RuleSettings& settings,
                                            unsigned seed, int* windows = nullptr) {
    const Expected expected = expectedOutcome(bytes, settings);
    for (const Way way : {Way::Whole, Way::Windowed, Way::DryRun, Way::Unheard}) {
        StringSink sink;
        Offsets listener;
        WindowedSource windowed(bytes, seed);
        const RuleOutcome outcome =
            way == Way::Whole      ? applyRule(bytes, settings, &sink, &listener)
            : way == Way::Windowed ? applyRule(windowed, settings, &sink, &listener)
            : way == Way::DryRun   ? applyRule(windowed, settings, nullptr, &listener)
                                   : applyRule(windowed, settings, &sink);
        if (windows && way == Way::Windowed)
            *windows += windowed.windows();
        const char* name = way == Way::Whole      ? "whole"
                           : way == Way::Windowed ? "windowed"
                           : way == Way::DryRun   ? "dry"
                                                  : "unheard";
        auto failure = [&]() {
            return ::testing::AssertionFailure() << name << ": " << describe(bytes, settings);
        };
        if (outcome.error.has_value() != expected.error.has_value())
            return failure() << ": error " << (outcome.error ? outcome.error->text() : "none");
        if (expected.error) {
            if (outcome.error->number != *expected.error || !sink.out.empty())
                return failure() << ": " << outcome.error->text();
            continue;
        }
        if (outcome.changed != expected.changed)
            return failure() << ": changed " << outcome.changed;
        if (way != Way::DryRun && sink.out != (expected.changed ? expected.bytes : std::string()))
            return failure() << ": wrote '" << sink.out.substr(0, 300) << "'";
        if (way == Way::Unheard) {
            if (outcome.replacements != expected.replacements)
                return failure() << ": " << outcome.replacements << " replacements, "
                                 << expected.replacements << " expected";
            continue;
        }
        if (outcome.replacements != expected.replacements ||
            listener.heard.size() != expected.replacements)
            return failure() << ": " << outcome.replacements << " replacements, "
                             << listener.heard.size() << " heard, " << expected.replacements
                             << " expected";
        if (settings.mode == ReplaceMode::TextAndHtml
                ? listener.heard != expected.offsets
                : !heardOccurrences(bytes, settings, listener.heard))
            return failure() << ": wrong offsets heard";
    }
    return ::testing::AssertionSuccess();
}

// What a page is read as.
enum class PageKind { Utf8, Utf8WithStrays, Windows1252 };

PageKind kindOf(const std::string& bytes) {
    const DecodedPage page = decodePage(bytes);
    if (page.encoding == PageEncoding::Windows1252)
        return PageKind::Windows1252;
    return page.strayBytes > 0 ? PageKind::Utf8WithStrays : PageKind::Utf8;
}

struct Alphabets {
    const char* name;
    PageEncoding encoding;
    std::u32string_view page, search, replacement, nearText;
    PageKind kind{};     // of most short pages
    int leastOfKind = 0; // of 8000 short pages
};

// A stray byte where a UTF-8 page has one: a Windows-1252 letter, a lead without its
// continuation, a continuation without its lead, a byte that never leads.
constexpr char32_t kStrays[] = {strayChar(0xFC), strayChar(0xC3), strayChar(0xE2),
                                strayChar(0x80), strayChar(0xBF), strayChar(0xFF)};

// UTF-8 pages hold characters of two, three and four bytes next to the hits, and letters whose
// case partners are longer or shorter (K and the Kelvin sign, ß and ẞ, s and the long s); the
// second kind adds stray bytes, next to the hits, the proximity texts and the windows' edges.
// Windows-1252 pages hold the bytes 0x80 to 0xFF. The replacements hold characters the code
// page lacks. The last alphabet is mostly operators, so that protected sequences compete.
const std::u32string kUtf8Page = U"aAkK\u212AsS\u017Fß\u1E9Eä\u00C4€\U0001F600<> =x\n";
const std::u32string kUtf8WithStraysPage =
    kUtf8Page + std::u32string(std::begin(kStrays), std::end(kStrays));
const Alphabets kAlphabets[] = {
    {"UTF-8", PageEncoding::Utf8, kUtf8Page, U"aAkKsSß\u1E9E\u212A\u017Fä\u00C4€\U0001F600",
     U"aäx€\U0001F600", U"xX\u00C4ä", PageKind::Utf8, 8000},
    {"UTF-8 with stray bytes", PageEncoding::Utf8, kUtf8WithStraysPage,
     U"aAkKsSß\u1E9E\u212A\u017Fä\u00C4€ü", U"aäx€üÿ", U"xX\u00C4äüÃ", PageKind::Utf8WithStrays,
     4000},
    {"Windows-1252", PageEncoding::Windows1252, U"aAkKsSßäÄÿŸŠš€µ\u0081<> =x\n",
     U"aAkKsSßäÄÿŸŠš€µ\u039C", U"aäx€Ω", U"xXÄäŸ", PageKind::Windows1252, 6000},
    {"operators", PageEncoding::Utf8, U"  <<>>=a", U"a <>=", U"ab<> ", U"a ", PageKind::Utf8, 8000},
};

RuleSettings randomSettings(std::mt19937& rng, const Alphabets& alphabet, int maxRadius) {
    std::uniform_int_distribution<int> mode(0, 2), radius(0, maxRadius);
    std::bernoulli_distribution coin;
    RuleSettings settings;
    settings.mode = static_cast<ReplaceMode>(mode(rng));
    settings.caseRule = coin(rng) ? CaseRule::IgnoreCase : CaseRule::Exact;
    settings.search = test::randomText(rng, alphabet.search, 1, 3);
    settings.replacement = test::randomText(rng, alphabet.replacement, 0, 3);
    if (settings.mode == ReplaceMode::TextAndHtml) {
        settings.nearText = test::randomText(rng, alphabet.nearText, 0, 2);
        settings.radius = radius(rng);
    }
    return settings;
}

std::string pageBytes(const PageText& text, PageEncoding encoding) {
    return encoded(text, encoding);
}

// The comparisons run at every level of the byte scans that the rules use.
class RulesOnBytes : public test::AtEverySimdLevel {};
KORVALIN_AT_EVERY_SIMD_LEVEL(RulesOnBytes);

TEST_P(RulesOnBytes, MatchesStepByStepRulesOnShortPages) {
    std::mt19937 rng(1907);
    for (const Alphabets& alphabet : kAlphabets) {
        SCOPED_TRACE(alphabet.name);
        int ofKind = 0;
        for (int i = 0; i < 8000; ++i) {
            const std::string bytes =
                pageBytes(test::randomText(rng, alphabet.page, 0, 40), alphabet.encoding);
            ofKind += kindOf(bytes) == alphabet.kind;
            const RuleSettings settings = randomSettings(rng, alphabet, 6);
            ASSERT_TRUE(sameAsStepByStep(bytes, settings, unsigned(i)));
        }
        EXPECT_GE(ofKind, alphabet.leastOfKind); // the alphabet does make such pages
    }
}

// Long pages with rare hits: the windows move many times between hits, the proximity windows
// reach across them, and the matchers' skips run over long stretches.
TEST_P(RulesOnBytes, MatchesStepByStepRulesOnLongPages) {
    std::mt19937 rng(2024);
    for (const Alphabets& alphabet : kAlphabets) {
        SCOPED_TRACE(alphabet.name);
        std::u32string filler(alphabet.page);
        filler += std::u32string(3 * filler.size(), U'_');
        int windows = 0;
        for (int i = 0; i < 150; ++i) {
            const std::string bytes =
                pageBytes(test::randomText(rng, filler, 200, 3000), alphabet.encoding);
            const RuleSettings settings = randomSettings(rng, alphabet, 60);
            ASSERT_TRUE(sameAsStepByStep(bytes, settings, unsigned(i), &windows));
        }
        EXPECT_GT(windows, 150 * 10); // the windows did move on many times
    }
}

// One long chain of overlapping protected operators, with hits between them: settled in a
// bounded window, it must still come out as the step-by-step rule has it.
TEST_P(RulesOnBytes, LongOperatorChains) {
    std::mt19937 rng(5);
    const std::u32string_view pieces[] = {U" <", U" >", U" <=", U" >=", U"><", U" ", U"a"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    for (int i = 0; i < 6; ++i) {
        PageText page;
        while (page.size() < 60000)
            page += i % 2 == 0 ? PageText(U" <") : PageText(pieces[pick(rng)]);
        page += U"a<b>a";
        for (const int mode : {0, 1}) {
            RuleSettings settings;
            settings.mode = static_cast<ReplaceMode>(mode);
            settings.caseRule = CaseRule::Exact;
            settings.search = mode == 0 ? U"a" : U" ";
            settings.replacement = U"x";
            ASSERT_TRUE(sameAsStepByStep(test::utf8(page), settings, unsigned(i)));
        }
    }
}

// Replacements longer than the part of the built text that the before-window needs: what is
// kept of them must begin at a character's start, or the proximity text is looked for in the
// wrong place.
TEST_P(RulesOnBytes, MatchesStepByStepRulesWithLongReplacements) {
    // Dense hits, replacements of characters of every length that hold the proximity text.
    const std::u32string withStrays =
        U"QQa€xä" + std::u32string(std::begin(kStrays), std::end(kStrays));
    const Alphabets alphabets[] = {
        {"UTF-8", PageEncoding::Utf8, U"QQa€xä", U"Qa", U"€äx\U0001F600", U"€xäQ"},
        {"UTF-8 with stray bytes", PageEncoding::Utf8, withStrays, U"Qa", U"€äx\U0001F600",
         U"€xäQ"},
        {"Windows-1252", PageEncoding::Windows1252, U"QQa€xä\u0081", U"Qa", U"€äxÿ", U"€xäQ"},
    };
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> radius(1, 3);
    std::bernoulli_distribution coin;
    for (const Alphabets& alphabet : alphabets) {
        SCOPED_TRACE(alphabet.name);
        for (int i = 0; i < 6000; ++i) {
            RuleSettings settings;
            settings.caseRule = coin(rng) ? CaseRule::IgnoreCase : CaseRule::Exact;
            settings.search = test::randomText(rng, alphabet.search, 1, 1);
            settings.replacement = test::randomText(rng, alphabet.replacement, 4, 14);
            settings.nearText = test::randomText(rng, alphabet.nearText, 1, 2);
            settings.radius = radius(rng);
            const std::string bytes =
                pageBytes(test::randomText(rng, alphabet.page, 1, 30), alphabet.encoding);
            ASSERT_TRUE(sameAsStepByStep(bytes, settings, unsigned(i)));
        }
    }
}

// Pages of characters of every length and stray bytes, read through windows that move on at
// every place, with the proximity condition counting characters across their edges.
TEST_P(RulesOnBytes, MatchesStepByStepRulesAcrossWindowEdges) {
    // More characters of two to four bytes than stray bytes: read as UTF-8.
    const std::u32string page = U"aäöü€\U0001F600x__" + std::u32string(std::begin(kStrays), 3);
    const Alphabets alphabet{
        "UTF-8 with stray bytes", PageEncoding::Utf8, page, U"aä€", U"xä\U0001F600", U"ä€x"};
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> radius(1, 3);
    int windows = 0, mixed = 0;
    for (int i = 0; i < 2000; ++i) {
        RuleSettings settings = randomSettings(rng, alphabet, 3);
        settings.mode = ReplaceMode::TextAndHtml;
        settings.search = test::randomText(rng, alphabet.search, 1, 1);
        settings.nearText = test::randomText(rng, alphabet.nearText, 1, 1);
        settings.radius = radius(rng);
        const std::string bytes =
            pageBytes(test::randomText(rng, page, 100, 600), alphabet.encoding);
        mixed += kindOf(bytes) == PageKind::Utf8WithStrays;
        ASSERT_TRUE(sameAsStepByStep(bytes, settings, unsigned(i), &windows));
    }
    EXPECT_GT(mixed, 1900);
    EXPECT_GT(windows, 2000 * 10);
}

// Dense hits: each replacement is gathered with the short stretch of the page before it, in
// blocks that reach beyond both. Stretches and replacements of every length around those blocks,
// in UTF-8 and Windows-1252, exact and with case ignored, held whole and read through the
// smallest windows.
TEST_P(RulesOnBytes, GathersShortStretchesWithTheirReplacements) {
    const std::size_t lengths[] = {0, 1, 7, 15, 16, 17, 31, 32, 33, 63, 64, 65, 200};
    const struct {
        const char* name;
        PageEncoding encoding;
        ReplaceMode mode;
        CaseRule caseRule;
    } rows[] = {
        {"UTF-8, Text+HTML, exact", PageEncoding::Utf8, ReplaceMode::TextAndHtml, CaseRule::Exact},
        {"UTF-8, Text+HTML, case ignored", PageEncoding::Utf8, ReplaceMode::TextAndHtml,
         CaseRule::IgnoreCase},
        {"Windows-1252, Text, case ignored", PageEncoding::Windows1252, ReplaceMode::Text,
         CaseRule::IgnoreCase},
    };
    unsigned seed = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::size_t gap : lengths) {
            for (const std::size_t replacement : lengths) {
                // A stretch of `gap` characters (umlauts among them) before every hit.
                PageText stretch;
                for (std::size_t i = 0; i < gap; ++i)
                    stretch += i % 5 == 3 ? U'ü' : U'x';
                PageText page = U"<p>";
                for (int hit = 0; hit < 40; ++hit)
                    page += stretch + (hit % 2 == 0 ? U"Ziel" : U"ZIEL");
                page += stretch;
                RuleSettings settings;
                settings.mode = row.mode;
                settings.caseRule = row.caseRule;
                settings.search = U"Ziel";
                for (std::size_t i = 0; i < replacement; ++i)
                    settings.replacement += i % 3 == 1 ? U'ä' : U'r';
                ASSERT_TRUE(sameAsStepByStep(pageBytes(page, row.encoding), settings, seed++))
                    << "stretch " << gap << ", replacement " << replacement;
            }
        }
    }
}

TEST(BytePath, UnicodeFilesAreRefusedWithOrWithoutByteOrderMark) {
    using namespace std::string_literals;
    const std::string note = "; Korvalin bearbeitet nur UTF-8- und Windows-1252-Dateien";
    const struct {
        const char* name;
        std::string bytes;
        std::string description;
    } rows[] = {
        {"UTF-16 LE", "\xFF\xFE<\0p\0>\0x\0"s,
         "Die Datei ist UTF-16-kodiert (Little Endian)" + note},
        {"UTF-16 BE", "\xFE\xFF\0<\0p\0>\0x"s, "Die Datei ist UTF-16-kodiert (Big Endian)" + note},
        {"UTF-32 LE", "\xFF\xFE\0\0x\0\0\0"s,
         "Die Datei ist UTF-32-kodiert (Little Endian)" + note},
        {"UTF-32 BE", "\0\0\xFE\xFF\0\0\0x"s, "Die Datei ist UTF-32-kodiert (Big Endian)" + note},
        {"mark alone", "\xFF\xFE"s, "Die Datei ist UTF-16-kodiert (Little Endian)" + note},
        {"UTF-16 LE without mark", "<\0p\0>\0x\0T\0"s,
         "Die Datei ist UTF-16-kodiert (Little Endian, ohne Byte-Order-Mark)" + note},
        {"UTF-16 BE without mark", "\0<\0p\0>\0x\0T"s,
         "Die Datei ist UTF-16-kodiert (Big Endian, ohne Byte-Order-Mark)" + note},
        {"UTF-32 LE without mark", "x\0\0\0T\0\0\0"s,
         "Die Datei ist UTF-32-kodiert (Little Endian, ohne Byte-Order-Mark)" + note},
        {"UTF-32 BE without mark", "\0\0\0x\0\0\0T"s,
         "Die Datei ist UTF-32-kodiert (Big Endian, ohne Byte-Order-Mark)" + note},
        {"a single T in UTF-16 LE without mark", "T\0"s,
         "Die Datei ist UTF-16-kodiert (Little Endian, ohne Byte-Order-Mark)" + note},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // With a hit and without one, written or dry, held whole or read through windows.
        for (const char* search : {"T", "x", "nirgends"}) {
            RuleSettings settings;
            settings.search = u(search);
            settings.replacement = U"XY";
            StringSink sink;
            for (OutputSink* target : {static_cast<OutputSink*>(&sink), (OutputSink*)nullptr}) {
                WindowedSource windowed(row.bytes, 7);
                for (const RuleOutcome& outcome : {applyRule(row.bytes, settings, target),
                                                   applyRule(windowed, settings, target)}) {
                    ASSERT_TRUE(outcome.error);
                    EXPECT_EQ(outcome.error->description, row.description);
                    EXPECT_EQ(outcome.error->number, 84);
                    EXPECT_FALSE(outcome.changed);
                }
            }
            EXPECT_TRUE(sink.out.empty());
        }
    }
    // Pages that merely hold a zero byte or begin with "ÿ" and another letter are edited.
    const struct {
        const char* name;
        std::string page, edited;
    } edited[] = {
        {"Windows-1252 beginning with ÿ", "\xFFx"s, "\xFFy"s},
        {"Windows-1252 with a NUL", "<p>Gr\xFC\xDF\0x</p>"s, "<p>Gr\xFC\xDF\0y</p>"s},
        {"UTF-8 with NULs", "<p>\xC3\xA4\0x\0c</p>\0\0"s, "<p>\xC3\xA4\0y\0c</p>\0\0"s},
    };
    for (const auto& row : edited) {
        SCOPED_TRACE(row.name);
        RuleSettings settings;
        settings.search = U"x";
        settings.replacement = U"y";
        StringSink sink;
        EXPECT_FALSE(applyRule(row.page, settings, &sink).error);
        EXPECT_EQ(sink.out, row.edited);
    }
}

// A UTF-8 page with stray bytes: read as UTF-8, its stray bytes kept as they are, never found
// and never inside an occurrence; each counts as one character of the proximity radius.
TEST(BytePath, StrayBytesOfAUtf8PageMatchNothing) {
    auto rule = [](const char* search, const char* replacement, CaseRule caseRule, int radius = 0,
                   const char* nearText = "") {
        return RuleSettings{
            ReplaceMode::TextAndHtml, u(search), u(replacement), u(nearText), caseRule, radius};
    };
    const struct {
        const char* name;
        std::string page;
        RuleSettings settings;
        std::string written;                 // empty: unchanged
        std::optional<std::uint64_t> strays; // none: the rule need not tell the encoding
    } rows[] = {
        {"umlauts written in UTF-8",
         "<p>M\xFCller: Gr\xC3\xB6\xC3\x9F"
         "e 3</p>",
         rule("Größe", "Höhe", CaseRule::Exact), "<p>M\xFCller: H\xC3\xB6he 3</p>", 1},
        {"found with case ignored",
         "GR\xC3\x96\xC3\x9F"
         "E \xFC",
         rule("größe", "Maß", CaseRule::IgnoreCase), "Ma\xC3\x9F \xFC", 1},
        {"the Windows-1252 letter of a stray byte", "\xFC \xC3\xA4\xC3\xB6",
         rule("ü", "u", CaseRule::Exact), "", 1},
        {"... with case ignored", "\xFC \xC3\xA4\xC3\xB6", rule("Ü", "u", CaseRule::IgnoreCase), "",
         1},
        {"the euro sign of byte 80", "\x80 \xC3\xA4\xC3\xB6", rule("€", "E", CaseRule::IgnoreCase),
         "", 1},
        {"no occurrence across a stray byte", "ab\x80gh \xC3\xA4\xC3\xB6",
         rule("bg", "ä", CaseRule::Exact), "", 1},
        {"... with case ignored", "ab\x80gh \xC3\xA4\xC3\xB6",
         rule("BG", "ä", CaseRule::IgnoreCase), "", 1},
        {"beside a stray byte", "ab\x80gh \xC3\xA4\xC3\xB6", rule("b", "ä", CaseRule::Exact),
         "a\xC3\xA4\x80gh \xC3\xA4\xC3\xB6", 1},
        {"ASCII texts, the same in every encoding", "ab\x80gh \xC3\xA4\xC3\xB6",
         rule("b", "x", CaseRule::Exact), "ax\x80gh \xC3\xA4\xC3\xB6", std::nullopt},
        {"a stray lead before a character", "\xC3\xC3\xA4 \xC3\xB6",
         rule("ä", "e", CaseRule::IgnoreCase),
         "\xC3"
         "e \xC3\xB6",
         1},
        {"a sequence cut off by the page's end", "\xC3\xA4\xC3\xB6\xC3\xBC x\xE2\x82",
         rule("x", "ÿ", CaseRule::Exact), "\xC3\xA4\xC3\xB6\xC3\xBC \xC3\xBF\xE2\x82", 2},
        {"the proximity text is not a stray byte", "Q\xFC \xC3\xA4\xC3\xB6",
         rule("Q", "R", CaseRule::IgnoreCase, 3, "ü"), "", 1},
        {"a stray byte is one character of the radius", "Q\xFC\xC3\xBC \xC3\xA4",
         rule("Q", "R", CaseRule::Exact, 2, "ü"), "R\xFC\xC3\xBC \xC3\xA4", 1},
        {"... and one only", "Q\xFC\xC3\xBC \xC3\xA4", rule("Q", "R", CaseRule::Exact, 1, "ü"), "",
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const RuleSettings& settings = row.settings;
        for (unsigned seed = 0; seed < 10; ++seed) {
            StringSink whole, windowed;
            WindowedSource source(row.page, seed);
            for (const auto& [outcome, sink] :
                 {std::pair{applyRule(row.page, settings, &whole), &whole},
                  std::pair{applyRule(source, settings, &windowed), &windowed}}) {
                ASSERT_FALSE(outcome.error) << outcome.error->text();
                EXPECT_EQ(outcome.changed, !row.written.empty());
                EXPECT_EQ(sink->out, row.written);
                EXPECT_EQ(outcome.encoding,
                          row.strays ? std::optional(PageEncoding::Utf8) : std::nullopt);
                EXPECT_EQ(outcome.strayBytes, row.strays.value_or(0));
            }
        }
    }
}

// Records what the sink receives, and when, among the replacements heard.
class EventLog : public OutputSink, public ReplacementListener {
public:
    bool write(std::string_view bytes) override {
        events += 'w';
        out.append(bytes);
        largest = std::max(largest, bytes.size());
        return true;
    }
    void replaced(std::size_t, std::size_t) override { events += 'r'; }
    std::string events;
    std::string out;
    std::size_t largest = 0;
};

TEST(BytePath, SinkHearsNothingBeforeTheFirstChange) {
    const struct {
        const char* name;
        std::string page;
        const char* search;
        const char* replacement;
        CaseRule caseRule;
        const char* events; // r: a replacement heard, w: a write
        bool changed;
    } rows[] = {
        {"search equal to replacement", "a a a", "a", "a", CaseRule::Exact, "rrr", false},
        {"same letters in other case at first", "a a A b", "a", "a", CaseRule::IgnoreCase, "rrrw",
         true},
        {"no hit", "b b", "a", "x", CaseRule::Exact, "", false},
        {"first hit changes", "a a", "a", "x", CaseRule::Exact, "rrw", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RuleSettings settings;
        settings.search = u(row.search);
        settings.replacement = u(row.replacement);
        settings.caseRule = row.caseRule;
        EventLog log;
        const RuleOutcome outcome = applyRule(row.page, settings, &log, &log);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.changed, row.changed);
        // The buffered output reaches the sink once the rule is through.
        EXPECT_EQ(log.events, row.events);
        Offsets dry;
        const RuleOutcome dryOutcome = applyRule(row.page, settings, nullptr, &dry);
        EXPECT_EQ(dryOutcome.changed, outcome.changed);
        EXPECT_EQ(dryOutcome.replacements, outcome.replacements);
    }
}

TEST(BytePath, OutputComesInChunksAndOffsetsCountBytes) {
    // Dense hits with umlauts, a long stretch without any, dense hits again.
    std::string page;
    for (int i = 0; i < 60000; ++i)
        page += "<p>Gr\xC3\xBC\xC3\x9F"
                "e an T\xC3\xA4nzer</p>\n";
    page += std::string(3 << 20, 'x');
    for (int i = 0; i < 60000; ++i)
        page += "<p>T\xC3\x84NZER</p>\n";
    RuleSettings settings;
    settings.search = U"tänzer";
    settings.replacement = U"Tänzerinnen und Tänzer";
    settings.caseRule = CaseRule::IgnoreCase;
    for (const bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "windowed" : "whole");
        EventLog log;
        Offsets heard;
        WindowedSource source(page, 1, 64 * 1024);
        const RuleOutcome outcome = windowed ? applyRule(source, settings, &log, &heard)
                                             : applyRule(page, settings, &log, &heard);
        ASSERT_FALSE(outcome.error);
        EXPECT_TRUE(outcome.changed);
        EXPECT_EQ(outcome.replacements, 120000u);
        EXPECT_LE(log.largest, kOutputChunk);
        const PageText expected =
            test::replaceAll(*decodeUtf8(page), settings.search, settings.replacement, true);
        EXPECT_TRUE(log.out == test::utf8(expected));
        ASSERT_EQ(heard.heard.size(), 120000u);
        EXPECT_EQ(heard.heard.front(), std::make_pair(std::size_t(14), std::size_t(7)));
        EXPECT_EQ(page.substr(heard.heard.back().first, heard.heard.back().second),
                  "T\xC3\x84NZER");
    }
}

class FailingSink : public OutputSink {
public:
    explicit FailingSink(bool throws) : throws_(throws) {}
    bool write(std::string_view) override {
        if (throws_)
            throw std::bad_alloc();
        return false;
    }
    FileError failure() const override { return FileError{"Kaputt", 5}; }

private:
    bool throws_;
};

TEST(BytePath, FailuresOfTheSinkAreTheFilesFailures) {
    RuleSettings settings;
    settings.search = U"a";
    settings.replacement = U"b";
    FailingSink failing(false);
    RuleOutcome outcome = applyRule("xax", settings, &failing);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->text(), "Kaputt [5]");
    EXPECT_FALSE(outcome.changed);
    // Running out of memory while writing never leaves the engine.
    FailingSink throwing(true);
    outcome = applyRule("xax", settings, &throwing);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->text(), "Nicht genügend Arbeitsspeicher [12]");
    EXPECT_FALSE(outcome.changed);
}

} // namespace
} // namespace korvalin
