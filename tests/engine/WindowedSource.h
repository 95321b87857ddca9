#pragma once

#include "engine/PageSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

namespace korvalin::test {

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

} // namespace korvalin::test
