// The rules on a file's own bytes (applyRule), compared with the step-by-step rules on the
// decoded text, for UTF-8 and Windows-1252 files, with the page held whole and read through
// windows as small as the rules allow.

#include "SimdLevels.h"
#include "StepByStep.h"
#include "TestText.h"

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

// A file read through the smallest windows the rules allow, of random sizes. Every move of the
// window scribbles over the whole buffer first, so that a rule that still reads bytes it let go
// of reads rubbish.
class WindowedSource : public PageSource {
public:
    WindowedSource(std::string bytes, unsigned seed, std::size_t hint = 0)
        : bytes_(std::move(bytes)), buffer_(bytes_.size() + 64, '\0'), rng_(seed), hint_(hint) {}

    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t windowHint() const override { return hint_; }

    std::optional<FileError> window(std::uint64_t offset, std::size_t minimum,
                                    std::string_view& bytes) override {
        EXPECT_LE(offset, bytes_.size());
        std::uniform_int_distribution<std::size_t> extra(0, 5);
        const std::size_t n = std::min<std::size_t>(bytes_.size() - offset, minimum + extra(rng_));
        std::fill_n(buffer_.begin(), used_, '\xA5');
        used_ = n;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer_.begin());
        bytes = std::string_view(buffer_.data(), n);
        ++windows_;
        return std::nullopt;
    }

    std::optional<FileError> copy(std::uint64_t offset, char* buffer, std::size_t size) override {
        EXPECT_LE(offset + size, bytes_.size());
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), size, buffer);
        return std::nullopt;
    }

    int windows() const { return windows_; }

private:
    std::string bytes_;
    std::string buffer_;
    std::mt19937 rng_;
    std::size_t hint_;
    std::size_t used_ = 0;
    int windows_ = 0;
};

class Offsets : public ReplacementListener {
public:
    void replaced(std::size_t byteOffset, std::size_t byteLength) override {
        heard.emplace_back(byteOffset, byteLength);
    }
    std::vector<std::pair<std::size_t, std::size_t>> heard;
};

std::string encoded(const PageText& text, PageEncoding encoding) {
    std::string bytes;
    EXPECT_FALSE(encodePage(text, encoding, bytes)) << test::utf8(text);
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
    if (encodePage(result, page.encoding, expected.bytes)) {
        expected.error = kUnencodableCharacterError; // only the replacement can be the cause
        return expected;
    }
    expected.changed = expected.bytes != bytes;
    return expected;
}

std::string describe(const std::string& bytes, const RuleSettings& s) {
    std::string page = test::utf8(decodePage(bytes).text);
    if (page.size() > 300)
        page = page.substr(0, 300) + "...";
    return "page '" + page + "' (" +
           (decodePage(bytes).encoding == PageEncoding::Utf8 ? "UTF-8" : "1252") + ") mode " +
           std::to_string(int(s.mode)) + " search '" + test::utf8(s.search) + "' replacement '" +
           test::utf8(s.replacement) + "' near '" + test::utf8(s.nearText) + "' radius " +
           std::to_string(s.radius) +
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

enum class Way { Whole, Windowed, DryRun };

::testing::AssertionResult sameAsStepByStep(const std::string& bytes, const RuleSettings& settings,
                                            unsigned seed, int* windows = nullptr) {
    const Expected expected = expectedOutcome(bytes, settings);
    for (const Way way : {Way::Whole, Way::Windowed, Way::DryRun}) {
        StringSink sink;
        Offsets listener;
        WindowedSource windowed(bytes, seed);
        const RuleOutcome outcome = way == Way::Whole ? applyRule(bytes, settings, &sink, &listener)
                                    : way == Way::Windowed
                                        ? applyRule(windowed, settings, &sink, &listener)
                                        : applyRule(windowed, settings, nullptr, &listener);
        if (windows && way == Way::Windowed)
            *windows += windowed.windows();
        const char* name = way == Way::Whole ? "whole" : way == Way::Windowed ? "windowed" : "dry";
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

struct Alphabets {
    const char* name;
    PageEncoding encoding;
    std::u32string_view page, search, replacement, nearText;
};

// UTF-8 pages hold characters of two, three and four bytes next to the hits, and letters whose
// case partners are longer or shorter (K and the Kelvin sign, ß and ẞ, s and the long s).
// Windows-1252 pages hold the bytes 0x80 to 0xFF. The replacements hold characters the code
// page lacks. The last alphabet is mostly operators, so that protected sequences compete.
const Alphabets kAlphabets[] = {
    {"UTF-8", PageEncoding::Utf8, U"aAkK\u212AsS\u017Fß\u1E9Eä\u00C4€\U0001F600<> =x\n",
     U"aAkKsSß\u1E9E\u212A\u017Fä\u00C4€\U0001F600", U"aäx€\U0001F600", U"xX\u00C4ä"},
    {"Windows-1252", PageEncoding::Windows1252, U"aAkKsSßäÄÿŸŠš€µ\u0081<> =x\n",
     U"aAkKsSßäÄÿŸŠš€µ\u039C", U"aäx€Ω", U"xXÄäŸ"},
    {"operators", PageEncoding::Utf8, U"  <<>>=a", U"a <>=", U"ab<> ", U"a "},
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
        int windows1252 = 0;
        for (int i = 0; i < 8000; ++i) {
            const std::string bytes =
                pageBytes(test::randomText(rng, alphabet.page, 0, 40), alphabet.encoding);
            windows1252 += decodePage(bytes).encoding == PageEncoding::Windows1252;
            const RuleSettings settings = randomSettings(rng, alphabet, 6);
            ASSERT_TRUE(sameAsStepByStep(bytes, settings, unsigned(i)));
        }
        if (alphabet.encoding == PageEncoding::Windows1252) {
            EXPECT_GT(windows1252, 6000); // the alphabet does make Windows-1252 files
        }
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

TEST(BytePath, UnicodeFilesWithByteOrderMarkAreRefused) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string bytes;
        const char* description;
    } rows[] = {
        {"UTF-16 LE", "\xFF\xFE<\0p\0>\0x\0"s,
         "Die Datei ist UTF-16-kodiert (Little Endian); Korvalin bearbeitet nur UTF-8- und "
         "Windows-1252-Dateien"},
        {"UTF-16 BE", "\xFE\xFF\0<\0p\0>\0x"s,
         "Die Datei ist UTF-16-kodiert (Big Endian); Korvalin bearbeitet nur UTF-8- und "
         "Windows-1252-Dateien"},
        {"UTF-32 LE", "\xFF\xFE\0\0x\0\0\0"s,
         "Die Datei ist UTF-32-kodiert (Little Endian); Korvalin bearbeitet nur UTF-8- und "
         "Windows-1252-Dateien"},
        {"UTF-32 BE", "\0\0\xFE\xFF\0\0\0x"s,
         "Die Datei ist UTF-32-kodiert (Big Endian); Korvalin bearbeitet nur UTF-8- und "
         "Windows-1252-Dateien"},
        {"mark alone", "\xFF\xFE"s,
         "Die Datei ist UTF-16-kodiert (Little Endian); Korvalin bearbeitet nur UTF-8- und "
         "Windows-1252-Dateien"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // With a hit and without one, written or dry.
        for (const char* search : {"x", "nirgends"}) {
            RuleSettings settings;
            settings.search = u(search);
            settings.replacement = U"€";
            StringSink sink;
            for (OutputSink* target : {static_cast<OutputSink*>(&sink), (OutputSink*)nullptr}) {
                const RuleOutcome outcome = applyRule(row.bytes, settings, target);
                ASSERT_TRUE(outcome.error);
                EXPECT_EQ(outcome.error->description, row.description);
                EXPECT_EQ(outcome.error->number, 84);
                EXPECT_FALSE(outcome.changed);
            }
            EXPECT_TRUE(sink.out.empty());
        }
    }
    // Windows-1252 text that merely begins with "ÿ" and another letter is edited.
    RuleSettings settings;
    settings.search = U"x";
    settings.replacement = U"y";
    StringSink sink;
    EXPECT_FALSE(applyRule("\xFFx", settings, &sink).error);
    EXPECT_EQ(sink.out, "\xFFy");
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
