#include "TestText.h"

#include "engine/PageCodec.h"
#include "engine/Utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace korvalin {
namespace {

using test::randomUtf8;

// The quick validity check and the decoder agree on valid UTF-8 with single bytes changed,
// removed or cut off, at every distance from a block edge.
TEST(Utf8Check, ValidityCheckAgreesWithDecoder) {
    std::mt19937 rng(2718);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> edit(0, 3);
    int invalid = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string bytes = randomUtf8(rng, 1 + i % 40);
        std::uniform_int_distribution<std::size_t> at(0, bytes.size() - 1);
        switch (edit(rng)) {
        case 0:
            bytes[at(rng)] = static_cast<char>(byte(rng));
            break;
        case 1:
            bytes.erase(at(rng), 1);
            break;
        case 2:
            bytes.resize(at(rng));
            break;
        default:
            break; // left valid
        }
        const bool valid = decodeUtf8(bytes).has_value();
        invalid += !valid;
        ASSERT_EQ(isUtf8(bytes), valid) << testing::PrintToString(bytes);
    }
    EXPECT_GT(invalid, 5000);
}

} // namespace
} // namespace korvalin
