// Throughput of the replacement rules on a page's bytes (applyRule, output to a sink that
// forgets it) and of the page codec, on generated pages of 1 MB and 64 MB in memory. The rate
// per second compares directly across sizes: it should stay about the same. These figures leave
// out reading and writing files; bench/compare-tools.sh measures the whole program.

#include "engine/ApplyRule.h"
#include "engine/PageCodec.h"

#include "GeneratedText.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using korvalin::PageText;

constexpr std::size_t kMegabyte = 1 << 20;

using korvalin::bench::kWords;
using korvalin::bench::Random;

// Running text with simple tags, as an old hand-made site would have it; `hit` is placed
// every `spacing` characters (never otherwise).
std::string htmlLikePage(std::size_t size, std::string_view hit, std::size_t spacing) {
    Random random(42);
    std::string page;
    page.reserve(size + 64);
    std::size_t nextHit = spacing;
    while (page.size() < size) {
        if (page.size() >= nextHit) {
            page += hit;
            nextHit += spacing;
            continue;
        }
        const std::uint32_t roll = random.next(100);
        if (roll < 4)
            page += "<p>";
        else if (roll < 7)
            page += "</p>\r\n";
        else if (roll < 9)
            page += "<a href=\"seite.html\">";
        else if (roll < 11)
            page += "</a>";
        else
            page += kWords[random.next(std::size(kWords))];
        page += ' ';
    }
    page.resize(size);
    return page;
}

// A page with head, navigation tables, comments and a script using comparison operators.
std::string realLookingHtml(std::size_t size) {
    Random random(42);
    std::string page = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n<html><head>"
                       "<title>Verein</title>\r\n<script type=\"text/javascript\">\r\n"
                       "function pruefe(a, b) { if (a < b && b >= 0) return a; return b; }\r\n"
                       "</script></head>\r\n<body bgcolor=\"#FFFFFF\">\r\n";
    while (page.size() < size) {
        switch (random.next(6)) {
        case 0:
            page += "<table width=\"100%\" border=\"0\"><tr><td class=\"nav\"><a "
                    "href=\"termine.html\">Termine</a></td><td class=\"nav\"><a "
                    "href=\"kontakt.html\">Kontakt</a></td></tr></table>\r\n";
            break;
        case 1:
            page += "<!-- Inhalt: wenn a > b, dann -->\r\n";
            break;
        case 2:
            page += "<p class=\"text\"><font face=\"Arial\" size=\"2\">";
            for (int i = 0; i < 30; ++i) {
                page += kWords[random.next(std::size(kWords))];
                page += ' ';
            }
            page += "</font></p>\r\n";
            break;
        case 3:
            page += "<img src=\"bilder/Sommer.jpg\" width=\"120\" height=\"80\" alt=\"Sommer\">";
            break;
        default:
            for (int i = 0; i < 12; ++i) {
                page += kWords[random.next(std::size(kWords))];
                page += ' ';
            }
            page += "<br>\r\n";
        }
    }
    page.resize(size);
    return page;
}

// Runs `work` once untimed, so that the heap has grown to its working size, then measures it.
template <class Work> void measure(benchmark::State& state, std::size_t bytes, Work work) {
    benchmark::DoNotOptimize(work());
    for (auto _ : state)
        benchmark::DoNotOptimize(work());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Takes the output and forgets it, as a sink that writes to a file would (minus the write).
class CountingSink : public korvalin::OutputSink {
public:
    bool write(std::string_view bytes) override {
        written += bytes.size();
        return true;
    }
    std::size_t written = 0;
};

// Pages are built once per size and kind; the 64 MB ones take a moment.
const std::string& cachedPage(const std::string& key, std::size_t size, int kind) {
    static std::map<std::string, std::string> pages;
    auto it = pages.find(key);
    if (it == pages.end()) {
        std::string page;
        if (kind == 0)
            page = htmlLikePage(size, "Korvalinus ", 100 * 1024); // sparse
        else if (kind == 1)
            page = htmlLikePage(size, "Ziel ", 20); // dense
        else if (kind == 2)
            page = realLookingHtml(size);
        else
            for (page.reserve(size + 16); page.size() < size;)
                page += " <"; // one chain of protected operators
        if (kind == 2 || kind == 3)
            page += " sommer";
        it = pages.emplace(key, std::move(page)).first;
    }
    return it->second;
}

const std::string& sparsePage(std::size_t mb) {
    return cachedPage("sparse" + std::to_string(mb), mb * kMegabyte, 0);
}
const std::string& densePage(std::size_t mb) {
    return cachedPage("dense" + std::to_string(mb), mb * kMegabyte, 1);
}
const std::string& htmlPage(std::size_t mb) {
    return cachedPage("html" + std::to_string(mb), mb * kMegabyte, 2);
}
const std::string& chainPage(std::size_t mb) {
    return cachedPage("chain" + std::to_string(mb), mb * kMegabyte, 3);
}

korvalin::RuleOutcome runRule(const std::string& page, const korvalin::RuleSettings& settings) {
    CountingSink sink;
    return korvalin::applyRule(page, settings, &sink);
}

// Args: megabytes, ignore case, radius (0 = no proximity condition).
void runPlain(benchmark::State& state, const std::string& page, const PageText& search,
              const PageText& replacement) {
    korvalin::RuleSettings settings;
    settings.mode = korvalin::ReplaceMode::TextAndHtml;
    settings.search = search;
    settings.replacement = replacement;
    settings.caseRule =
        state.range(1) != 0 ? korvalin::CaseRule::IgnoreCase : korvalin::CaseRule::Exact;
    settings.radius = static_cast<int>(state.range(2));
    settings.nearText = U"nirgendwo"; // never on these pages
    measure(state, page.size(), [&] { return runRule(page, settings).replacements; });
}

void BM_PlainSparse(benchmark::State& state) {
    runPlain(state, sparsePage(state.range(0)), U"Korvalinus", U"Korvalin");
}

void BM_PlainDense(benchmark::State& state) {
    runPlain(state, densePage(state.range(0)), U"Ziel", U"Zweck");
}

// A search text that begins with a letter the page is full of ("Sommer", "Seite") but whose
// two ends never stand together: the skip must not fall back to every such letter.
void BM_PlainCommonFirstLetter(benchmark::State& state) {
    runPlain(state, sparsePage(state.range(0)), U"Sommerfest2003", U"Herbstmarkt");
}

// Args: megabytes, mode.
void BM_Markup(benchmark::State& state) {
    const std::string& page = htmlPage(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    korvalin::RuleSettings settings;
    settings.mode = static_cast<korvalin::ReplaceMode>(mode);
    settings.search = mode == 0 ? U"sommer" : U"class=\"nav\"";
    settings.replacement = mode == 0 ? U"Herbst" : U"class=\"menu\"";
    measure(state, page.size(), [&] { return runRule(page, settings).replacements; });
}

// One chain of overlapping protected operators: as fast as markup, whatever its length.
void BM_MarkupChain(benchmark::State& state) {
    const std::string& page = chainPage(state.range(0));
    korvalin::RuleSettings settings;
    settings.mode = korvalin::ReplaceMode::Text;
    settings.search = U"sommer";
    settings.replacement = U"Herbst";
    measure(state, page.size(), [&] { return runRule(page, settings).replacements; });
}

// Args: megabytes, encoding (0 UTF-8, 1 Windows-1252).
void BM_DecodeEncode(benchmark::State& state) {
    static std::map<std::pair<std::int64_t, std::int64_t>, std::string> files;
    auto& bytes = files[{state.range(0), state.range(1)}];
    if (bytes.empty()) {
        std::string page = realLookingHtml(state.range(0) * kMegabyte);
        // A few umlauts in the encoding under test.
        const std::string umlaut = state.range(1) == 0 ? "\xC3\xA4" : "\xE4";
        for (std::size_t at = 1000; at + 2 < page.size(); at += 1000)
            page.replace(at, umlaut.size(), umlaut);
        bytes = page;
    }
    std::string out;
    measure(state, bytes.size(), [&] {
        const korvalin::DecodedPage page = korvalin::decodePage(bytes);
        return korvalin::encodePage(page.text, page.encoding, out);
    });
}

// Telling UTF-8 from Windows-1252: a German UTF-8 page with an umlaut every few words.
void BM_IsUtf8(benchmark::State& state) {
    static std::map<std::int64_t, std::string> files;
    auto& bytes = files[state.range(0)];
    if (bytes.empty()) {
        bytes = realLookingHtml(state.range(0) * kMegabyte);
        for (std::size_t at = 30; at + 2 < bytes.size(); at += 30)
            bytes.replace(at, 2, "\xC3\xA4");
    }
    measure(state, bytes.size(), [&] { return korvalin::isUtf8(bytes); });
}

// The whole path of one file in the replace run with a German search text: the file's
// encoding is told, then the rule runs on its bytes. Args: megabytes, page (0 UTF-8, 1
// Windows-1252 with an umlaut every 1000 bytes, 2 UTF-8 with those umlauts and a stray byte
// every 100 KB).
void BM_ApplyRule(benchmark::State& state) {
    static std::map<std::pair<std::int64_t, std::int64_t>, std::string> files;
    auto& bytes = files[{state.range(0), state.range(1)}];
    if (bytes.empty()) {
        bytes = realLookingHtml(state.range(0) * kMegabyte);
        const std::string umlaut = state.range(1) == 1 ? "\xE4" : "\xC3\xA4";
        for (std::size_t at = 1000; state.range(1) != 0 && at + 2 < bytes.size(); at += 1000)
            bytes.replace(at, umlaut.size(), umlaut);
        for (std::size_t at = 100 * 1024; state.range(1) == 2 && at < bytes.size();
             at += 100 * 1024)
            bytes[at] = '\xFC';
    }
    korvalin::RuleSettings settings;
    settings.mode = korvalin::ReplaceMode::TextAndHtml;
    settings.search = U"Übersicht";
    settings.replacement = U"Überblick";
    measure(state, bytes.size(), [&] { return runRule(bytes, settings).replacements; });
}

// What one file of a run over a big site costs: a 16 KB page, with the search text absent (most
// files) or present, exact or with case ignored. Args: hit, ignore case.
void BM_SmallPage(benchmark::State& state) {
    static const std::string page = realLookingHtml(16 * 1024) + " Übersicht";
    korvalin::RuleSettings settings;
    settings.mode = korvalin::ReplaceMode::TextAndHtml;
    settings.search = state.range(0) != 0 ? U"Übersicht" : U"Überblick";
    settings.replacement = U"Inhalt";
    settings.caseRule =
        state.range(1) != 0 ? korvalin::CaseRule::IgnoreCase : korvalin::CaseRule::Exact;
    measure(state, page.size(), [&] { return runRule(page, settings).replacements; });
}

// A run over a site of many small pages: 2,000 pages of 4 KB, each its own page, with the
// search text in one page of ten. What a run pays per file beyond reading it shows here.
// Args: ignore case, proximity (radius 200).
void BM_SmallSite(benchmark::State& state) {
    static const std::vector<std::string> pages = [] {
        std::vector<std::string> made;
        const std::string site = realLookingHtml(2000 * 4096);
        for (std::size_t i = 0; i < 2000; ++i)
            made.push_back(site.substr(i * 4096, 4096) + (i % 10 == 0 ? " Übersicht" : ""));
        return made;
    }();
    korvalin::RuleSettings settings;
    settings.mode = korvalin::ReplaceMode::TextAndHtml;
    settings.search = U"Übersicht";
    settings.replacement = U"Inhalt";
    settings.caseRule =
        state.range(0) != 0 ? korvalin::CaseRule::IgnoreCase : korvalin::CaseRule::Exact;
    if (state.range(1) != 0) {
        settings.radius = 200;
        settings.nearText = U"Seite";
    }
    std::size_t bytes = 0;
    for (const std::string& page : pages)
        bytes += page.size();
    measure(state, bytes, [&] {
        // Prepared once per run, as the run does.
        const korvalin::PreparedRule rule(settings);
        std::size_t replacements = 0;
        for (const std::string& page : pages) {
            CountingSink sink;
            replacements += korvalin::applyRule(page, rule, &sink).replacements;
        }
        return replacements;
    });
}

void plainArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"MB", "ignoreCase", "radius"});
    for (const int mb : {1, 64}) {
        for (const int ignoreCase : {0, 1}) {
            for (const int radius : {0, 2000})
                b->Args({mb, ignoreCase, radius});
        }
    }
}

BENCHMARK(BM_PlainSparse)->Apply(plainArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDense)->Apply(plainArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCommonFirstLetter)->Apply(plainArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Markup)
    ->ArgNames({"MB", "mode"})
    ->ArgsProduct({{1, 64}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkupChain)->ArgNames({"MB"})->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeEncode)
    ->ArgNames({"MB", "cp1252"})
    ->ArgsProduct({{1, 64}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsUtf8)->ArgNames({"MB"})->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallPage)
    ->ArgNames({"hit", "ignoreCase"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallSite)
    ->ArgNames({"ignoreCase", "near"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyRule)
    ->ArgNames({"MB", "page"})
    ->ArgsProduct({{1, 64}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
