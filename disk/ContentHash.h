#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvalin {

// A fast 64-bit checksum of a file's content, fed a piece at a time (XXH64): enough to tell
// whether a file still holds what a run wrote into it, at the speed of memory.
class ContentHash {
public:
    void add(std::string_view bytes);
    std::uint64_t value() const;

private:
    std::uint64_t lanes_[4] = {0x60EA27EEADC0B5D6ull, 0xC2B2AE3D27D4EB4Full, 0,
                               0x61C8864E7A143579ull};
    unsigned char pending_[32];
    std::size_t pendingSize_ = 0;
    std::uint64_t total_ = 0;
};

// The checksum of an open file's content, read front to back; nothing when it cannot be read.
std::optional<std::uint64_t> checksumOf(int fd);

// The same for a file that should hold `size` bytes: a small one that does is read in one call.
std::optional<std::uint64_t> checksumOf(int fd, std::uint64_t size);

} // namespace korvalin
