// bench_pagegen: writes a generated web page of a given size for the process-level benchmarks
// (bench/compare-tools.sh), as old hand-made German sites have them, in UTF-8.
//
//   bench_pagegen KIND MEGABYTES FILE
//
// KIND:
//   dense   paragraphs in which "Tervanox" stands about every 20 characters
//   sparse  running text, tables, comments and scripts; "Tervanox" about every 100 KB
//   chain   " <" repeated: one long chain of overlapping protected operators, then " Tervanox"
//   lt      "<" repeated, then " Tervanox"
// The pages are the same on every run.

#include "GeneratedText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using korvalin::bench::Random;

constexpr std::string_view kWords[] = {
    "der",       "die",     "das",     "und",     "Seite",   "Inhalt",         "Text",
    "Bild",      "Verein",  "Termine", "Kontakt", "Anfahrt", "Preise",         "Archiv",
    "Neuigkeit", "Sommer",  "Grüße",   "Straße",  "Tür",     "Öffnungszeiten", "Übersicht",
    "Gruppe",    "Leitung", "mehr"};

constexpr std::string_view kHit = "Tervanox";

std::string_view word(Random& random) {
    return kWords[random.next(std::size(kWords))];
}

// One paragraph of the dense page.
void denseBlock(Random& random, std::string& out) {
    out += "<p class=\"x\">";
    const std::uint32_t hits = 3 + random.next(4);
    for (std::uint32_t i = 0; i < hits; ++i) {
        out += kHit;
        out += ' ';
        out += word(random);
        out += ' ';
    }
    out += "</p>\r\n";
}

// One block of the sparse page; `sinceHit` counts bytes since the last hit.
void sparseBlock(Random& random, std::string& out, std::size_t& sinceHit) {
    const std::size_t before = out.size();
    switch (random.next(6)) {
    case 0:
        out += "<table width=\"100%\" border=\"0\"><tr><td class=\"nav\"><a "
               "href=\"termine.html\">Termine</a></td><td class=\"nav\"><a "
               "href=\"kontakt.html\">Kontakt</a></td></tr></table>\r\n";
        break;
    case 1:
        out += "<!-- Inhalt: wenn a > b, dann -->\r\n<script>if (a < b && b >= 0) zeige(a);"
               "</script>\r\n";
        break;
    case 2:
        out += "<p class=\"text\"><font face=\"Arial\" size=\"2\">";
        for (int i = 0; i < 30; ++i) {
            out += word(random);
            out += ' ';
        }
        out += "</font></p>\r\n";
        break;
    case 3:
        out += "<img src=\"bilder/Sommer.jpg\" width=\"120\" height=\"80\" alt=\"Sommer\">";
        break;
    default:
        for (int i = 0; i < 12; ++i) {
            out += word(random);
            out += ' ';
        }
        out += "<br>\r\n";
    }
    sinceHit += out.size() - before;
    if (sinceHit >= 100 * 1024) {
        out += "<b>";
        out += kHit;
        out += "</b> ";
        sinceHit = 0;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Aufruf: bench_pagegen dense|sparse|chain|lt MEGABYTES DATEI\n");
        return 2;
    }
    const std::string_view kind = argv[1];
    const long megabytes = std::strtol(argv[2], nullptr, 10);
    if ((kind != "dense" && kind != "sparse" && kind != "chain" && kind != "lt") ||
        megabytes <= 0) {
        std::fprintf(stderr, "bench_pagegen: unbekannte Art oder Größe\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[3], "wb");
    if (!file) {
        std::perror(argv[3]);
        return 1;
    }
    const std::size_t size = static_cast<std::size_t>(megabytes) << 20;
    Random random(42);
    std::string block;
    std::size_t written = 0, sinceHit = 0;
    while (written < size) {
        block.clear();
        while (block.size() < (1 << 16)) {
            if (kind == "dense")
                denseBlock(random, block);
            else if (kind == "sparse")
                sparseBlock(random, block, sinceHit);
            else if (kind == "chain")
                block += " < < < < < < < < < < < < < < < <";
            else
                block += "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<";
        }
        // Cut the last block so that no character is split.
        std::size_t take = std::min(block.size(), size - written);
        while (take > 0 && take < block.size() &&
               (static_cast<unsigned char>(block[take]) & 0xC0) == 0x80)
            --take;
        if (take == 0)
            break;
        if (std::fwrite(block.data(), 1, take, file) != take) {
            std::perror(argv[3]);
            return 1;
        }
        written += take;
    }
    // The operator pages end with a hit, so that the rule has to go through them.
    if ((kind == "chain" || kind == "lt") && std::fputs(" Tervanox", file) < 0) {
        std::perror(argv[3]);
        return 1;
    }
    if (std::fclose(file) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
