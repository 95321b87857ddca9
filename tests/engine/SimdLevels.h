#pragma once

// Tests that run once at every level of the byte scans (engine/Simd.h): the names end in the
// level ("/plain", "/ssse3", "/avx2"), and a level the processor lacks is skipped with the
// reason.

#include "engine/Simd.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace korvalin {

inline void PrintTo(SimdLevel level, std::ostream* out) {
    *out << simdLevelName(level);
}

} // namespace korvalin

namespace korvalin::test {

class AtEverySimdLevel : public ::testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        if (!setSimdLevel(GetParam()))
            GTEST_SKIP() << "the processor lacks the level " << simdLevelName(GetParam());
    }
    void TearDown() override { setSimdLevel(previous_); }

private:
    SimdLevel previous_ = simdLevel();
};

inline std::string simdLevelTestName(const ::testing::TestParamInfo<SimdLevel>& info) {
    return std::string(simdLevelName(info.param));
}

} // namespace korvalin::test

#define KORVALIN_AT_EVERY_SIMD_LEVEL(Suite)                                                        \
    INSTANTIATE_TEST_SUITE_P(, Suite,                                                              \
                             ::testing::Values(::korvalin::SimdLevel::Plain,                       \
                                               ::korvalin::SimdLevel::Ssse3,                       \
                                               ::korvalin::SimdLevel::Avx2),                       \
                             ::korvalin::test::simdLevelTestName)
