#include "CaseFolding.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>

namespace korvalin {

namespace {

// Simple case folding beyond ASCII: first + stride * i (i < count) folds to itself + delta.
struct FoldRun {
    std::uint32_t first;
    std::uint16_t count;
    std::uint8_t stride;
    std::int32_t delta;
};

constexpr FoldRun kFoldRuns[] = {
#include "CaseFolding.inc"
};

} // namespace

char32_t foldCaseBeyondAscii(char32_t c) {
    // The last run that begins at or before c.
    const FoldRun* run =
        std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), c,
                         [](char32_t value, const FoldRun& r) { return value < r.first; });
    if (run == std::begin(kFoldRuns))
        return c;
    --run;
    const char32_t offset = c - run->first;
    if (offset % run->stride != 0 || offset / run->stride >= run->count)
        return c;
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta);
}

void forEachFold(void (*visit)(char32_t c, char32_t folded, void* context), void* context) {
    for (const FoldRun& run : kFoldRuns) {
        for (std::uint32_t i = 0; i < run.count; ++i) {
            const char32_t c = run.first + run.stride * i;
            visit(c, static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta), context);
        }
    }
    for (char32_t c = U'A'; c <= U'Z'; ++c)
        visit(c, c + 32, context);
}

PageText foldText(std::u32string_view text) {
    PageText folded(text.size(), U'\0');
    char32_t* out = folded.data();
    const char32_t* in = text.data();
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = in[i];
        out[i] = c < 0x80 ? (c - U'A' < 26u ? c + 32 : c) : foldCaseBeyondAscii(c);
    }
    return folded;
}

std::u32string caseVariants(char32_t folded) {
    // Built once: for every fold, the characters that fold to it. Few letters have more than
    // one partner (K, k and the Kelvin sign; s, S and the long s).
    static const std::unordered_map<char32_t, std::u32string> variants = [] {
        std::unordered_map<char32_t, std::u32string> map;
        forEachFold(
            [](char32_t c, char32_t f, void* context) {
                auto& list =
                    (*static_cast<std::unordered_map<char32_t, std::u32string>*>(context))[f];
                if (list.empty())
                    list += f;
                list += c;
            },
            &map);
        return map;
    }();
    const auto it = variants.find(folded);
    return it != variants.end() ? it->second : std::u32string(1, folded);
}

} // namespace korvalin
