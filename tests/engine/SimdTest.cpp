/*
 * Checks how the byte-scan level is chosen. simdLevelAsked takes the environment variable's value
 * and the processor's best level, and the level the engine starts at must equal that choice.
 */
#include "SimdLevels.h"

#include "engine/Simd.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvalin {
namespace {

// The asked level is capped at the processor's best, as the avx2-on-Ssse3 row shows. An unset,
// empty or unknown value falls back to the best level.
TEST(SimdLevel, TheEnvironmentAsksForALevelNoHigherThanTheProcessors) {
    const struct {
        const char* name;
        const char* value;
        SimdLevel best;
        SimdLevel level;
    } rows[] = {
        {"not set", nullptr, SimdLevel::Avx2, SimdLevel::Avx2},
        {"plain", "plain", SimdLevel::Avx2, SimdLevel::Plain},
        {"ssse3", "ssse3", SimdLevel::Avx2, SimdLevel::Ssse3},
        {"avx2", "avx2", SimdLevel::Avx2, SimdLevel::Avx2},
        {"more than the processor has", "avx2", SimdLevel::Ssse3, SimdLevel::Ssse3},
        {"less than the processor has", "ssse3", SimdLevel::Ssse3, SimdLevel::Ssse3},
        {"unknown name", "sse9", SimdLevel::Avx2, SimdLevel::Avx2},
        {"empty", "", SimdLevel::Ssse3, SimdLevel::Ssse3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(simdLevelAsked(row.value, row.best), row.level);
    }
}

// Also run with KORVALIN_SIMD=plain (tests/engine/CMakeLists.txt).
TEST(SimdLevel, StartsAtTheLevelTheEnvironmentAsksFor) {
    EXPECT_EQ(simdLevel(), simdLevelAsked(std::getenv(kSimdVariable), bestSimdLevel()));
}

} // namespace
} // namespace korvalin
