#pragma once

#include <atomic>
#include <optional>
#include <string_view>

namespace korvalin {

// The vector instructions the engine's byte scans may use. Every scan that the processor
// decides (the UTF-8 check, the unit searches, the bracket and character counts, the codec's
// ASCII runs) has one version per level, chosen here and nowhere else.
enum class SimdLevel {
    Plain, // portable C++
    Ssse3, // 16 bytes at a time: SSE2, and SSSE3's byte shuffles for the UTF-8 check
    Avx2,  // 32 bytes at a time where a scan has such a version, 16 elsewhere
};

// The environment variable that asks for a lower level than the processor offers ("plain",
// "ssse3" or "avx2"), read once at start; for comparing and for tracking down a fault.
inline constexpr const char* kSimdVariable = "KORVALIN_SIMD";

namespace detail {
extern std::atomic<SimdLevel> activeSimdLevel;
}

// The level the scans use now.
inline SimdLevel simdLevel() {
    return detail::activeSimdLevel.load(std::memory_order_relaxed);
}

// The best level the processor (and the system) can run.
SimdLevel bestSimdLevel();

inline bool simdLevelAvailable(SimdLevel level) {
    return level <= bestSimdLevel();
}

// Makes the scans use `level` from now on (for tests); false, leaving the level as it was, when
// the processor lacks it.
bool setSimdLevel(SimdLevel level);

// "plain", "ssse3" or "avx2".
std::string_view simdLevelName(SimdLevel level);

// The level for a value of kSimdVariable (null when it is not set): the level it names, but
// never above `best`; `best` for anything else.
SimdLevel simdLevelAsked(const char* value, SimdLevel best);

} // namespace korvalin
