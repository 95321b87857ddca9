/*
 * Computes a 64-bit content checksum piece by piece. add() sends bytes through four accumulator
 * lanes in 32-byte stripes and holds any tail shorter than a stripe in pending_ until more bytes
 * arrive. value() folds the lanes, the total length and the held tail into a result without
 * changing the state, so it can be asked at any point and adding can go on afterwards.
 * checksumOf() reads an open file in 256 KiB pieces through this hash, with a one-read shortcut
 * for a small file of known size.
 */
#include "ContentHash.h"

#include "ReadWrite.h"

#include <cstring>
#include <memory>

namespace korvalin {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

// Callers pass r between 1 and 31 only, so neither shift is by 0 or 64.
std::uint64_t rotl(std::uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

// memcpy reads unaligned bytes without breaking aliasing rules; the word comes out in the host's
// byte order.
std::uint64_t read64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint32_t read32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint64_t round(std::uint64_t acc, std::uint64_t input) {
    return rotl(acc + input * kPrime2, 31) * kPrime1;
}

std::uint64_t merge(std::uint64_t acc, std::uint64_t lane) {
    return (acc ^ round(0, lane)) * kPrime1 + kPrime4;
}

// Uses exactly 32 bytes: one 8-byte word goes into each of the four lanes.
void stripe(std::uint64_t* lanes, const unsigned char* p) {
    for (int i = 0; i < 4; ++i)
        lanes[i] = round(lanes[i], read64(p + 8 * i));
}

} // namespace

void ContentHash::add(std::string_view bytes) {
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t size = bytes.size();
    total_ += size;
    // A partly filled stripe is topped up first. For example, with 20 bytes held and 30 added, 12
    // complete the stripe, it is hashed, and the remaining 18 go on below.
    if (pendingSize_ > 0) {
        const std::size_t taken = std::min(size, sizeof pending_ - pendingSize_);
        std::memcpy(pending_ + pendingSize_, p, taken);
        pendingSize_ += taken;
        p += taken;
        size -= taken;
        if (pendingSize_ < sizeof pending_)
            return;
        stripe(lanes_, pending_);
        pendingSize_ = 0;
    }
    // Whole stripes are hashed straight from the input without a copy; the rest under 32 bytes is
    // kept for the next add() or for value().
    for (; size >= 32; p += 32, size -= 32)
        stripe(lanes_, p);
    std::memcpy(pending_, p, size);
    pendingSize_ = size;
}

std::uint64_t ContentHash::value() const {
    std::uint64_t h;
    // The lanes hold data only once a full stripe has been used; below 32 bytes in total they are
    // untouched, and a constant start is used instead.
    if (total_ >= 32) {
        h = rotl(lanes_[0], 1) + rotl(lanes_[1], 7) + rotl(lanes_[2], 12) + rotl(lanes_[3], 18);
        for (const std::uint64_t lane : lanes_)
            h = merge(h, lane);
    } else {
        h = kPrime5;
    }
    // The length goes in before the held tail, which is then used 8, then 4, then 1 byte at a
    // time: a 13-byte tail is one 8-byte word, one 4-byte word and one single byte.
    h += total_;
    const unsigned char* p = pending_;
    std::size_t size = pendingSize_;
    for (; size >= 8; p += 8, size -= 8)
        h = rotl(h ^ round(0, read64(p)), 27) * kPrime1 + kPrime4;
    if (size >= 4) {
        h = rotl(h ^ (std::uint64_t{read32(p)} * kPrime1), 23) * kPrime2 + kPrime3;
        p += 4;
        size -= 4;
    }
    for (; size > 0; ++p, --size)
        h = rotl(h ^ (*p * kPrime5), 11) * kPrime1;
    // Final mixing: the shifts and multiplies spread each input bit across the whole result.
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

namespace {
constexpr std::size_t kPiece = 256 * 1024;
} // namespace

std::optional<std::uint64_t> checksumOf(int fd, std::uint64_t size) {
    // Only files below one piece take the shortcut. Larger ones, and a small one whose read did
    // not return exactly `size` bytes, are hashed again from offset 0 by the piecewise reader.
    if (size < kPiece) {
        // One byte more than it should hold: fewer than asked is the end of a regular file, so
        // no second call has to confirm it.
        const auto buffer = std::make_unique_for_overwrite<char[]>(size + 1);
        const ssize_t got = readSomeAt(fd, buffer.get(), size + 1, 0);
        if (got < 0)
            return std::nullopt;
        // A count other than size means the file grew or shrank since size was taken; it falls
        // through to the full read below rather than failing.
        if (static_cast<std::uint64_t>(got) == size) {
            ContentHash hash;
            hash.add(std::string_view(buffer.get(), size));
            return hash.value();
        }
    }
    return checksumOf(fd);
}

std::optional<std::uint64_t> checksumOf(int fd) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
    ContentHash hash;
    // A read shorter than a piece ends the loop. A file of exactly N pieces ends with one more
    // read of 0 bytes, which adds nothing to the hash.
    for (off_t at = 0;;) {
        const ssize_t got = readFully(fd, buffer.get(), kPiece, at);
        if (got < 0)
            return std::nullopt;
        hash.add(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
        if (static_cast<std::size_t>(got) < kPiece)
            return hash.value();
        at += got;
    }
}

} // namespace korvalin
