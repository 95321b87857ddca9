// What the generated pages of the benchmarks are made of: the same on every run, so that
// every run measures the same pages.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvalin::bench {

// A linear congruential generator; each program seeds its own.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // A number below `bound`.
    std::uint32_t next(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33) % bound;
    }

private:
    std::uint64_t state_;
};

// Running text of a club's site, in ASCII.
inline constexpr std::string_view kWords[] = {
    "der",    "die",     "das",     "und",     "Seite",   "Inhalt", "Text",      "Bild",
    "Verein", "Termine", "Kontakt", "Anfahrt", "Preise",  "Archiv", "Neuigkeit", "Sommer",
    "Winter", "Gruppe",  "Leitung", "Ablauf",  "Umkreis", "Datei",  "lesen",     "mehr"};

} // namespace korvalin::bench
