/*
 * Picks, once, the vector level that the byte scans use. The processor's best level is probed on
 * first use and cached; at static initialisation the environment variable may lower it; later
 * setSimdLevel may switch to any level the processor offers. The scans read the active level from
 * one relaxed atomic on every call.
 */
#include "Simd.h"

#include <cstdlib>

namespace korvalin {

namespace {

SimdLevel processorLevel() {
#if defined(__x86_64__)
    // Must run before __builtin_cpu_supports, because this probe runs during static
    // initialisation, through activeSimdLevel's initialiser.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return SimdLevel::Avx2;
    if (__builtin_cpu_supports("ssse3"))
        return SimdLevel::Ssse3;
#endif
    return SimdLevel::Plain;
}

constexpr SimdLevel kLevels[] = {SimdLevel::Plain, SimdLevel::Ssse3, SimdLevel::Avx2};

} // namespace

// Zero until the start-up has run, and Plain is zero: a scan that runs before (from another
// static initialiser) is merely slower.
std::atomic<SimdLevel> detail::activeSimdLevel{
    simdLevelAsked(std::getenv(kSimdVariable), bestSimdLevel())};

SimdLevel bestSimdLevel() {
    // A function-local static, so the processor is probed once, even when the first call comes
    // from another static initialiser.
    static const SimdLevel best = processorLevel();
    return best;
}

bool setSimdLevel(SimdLevel level) {
    if (!simdLevelAvailable(level))
        return false;
    detail::activeSimdLevel.store(level, std::memory_order_relaxed);
    return true;
}

std::string_view simdLevelName(SimdLevel level) {
    constexpr std::string_view kNames[] = {"plain", "ssse3", "avx2"};
    // Indexes by the enum's value, so the names must keep the enum's order.
    return kNames[static_cast<int>(level)];
}

SimdLevel simdLevelAsked(const char* value, SimdLevel best) {
    if (value == nullptr)
        return best;
    for (const SimdLevel level : kLevels) {
        // The comparison is case-sensitive. For example, "avx2" on an SSSE3-only processor gives
        // Ssse3, and "AVX2" matches nothing, so it gives best.
        if (simdLevelName(level) == value)
            return level < best ? level : best;
    }
    return best;
}

} // namespace korvalin
