#pragma once

#include "FileError.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace korvalin {

// A page's bytes as the rules read them: front to back through a window that moves on, so that
// a file of any size is read through one small buffer and never held whole. A rule may go
// through the page more than once (a first pass that decides the file's encoding); each pass
// starts again at offset 0.
class PageSource {
public:
    virtual ~PageSource() = default;

    // The page's length in bytes.
    virtual std::uint64_t size() const = 0;

    // Makes the bytes from `offset` on available in `bytes`: at least `minimum` of them, fewer
    // only where the page ends. They stay valid until the next call of window().
    virtual std::optional<FileError> window(std::uint64_t offset, std::size_t minimum,
                                            std::string_view& bytes) = 0;

    // Copies the `size` bytes at `offset` into `buffer`; they may lie before the window.
    virtual std::optional<FileError> copy(std::uint64_t offset, char* buffer, std::size_t size) = 0;

    // The window size the source reads best in; the rules ask for at least this much (and for
    // more when their texts need it).
    virtual std::size_t windowHint() const { return 256 * 1024; }
};

// A page that is in memory already.
class MemoryPageSource : public PageSource {
public:
    explicit MemoryPageSource(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t size() const override { return bytes_.size(); }
    std::optional<FileError> window(std::uint64_t offset, std::size_t,
                                    std::string_view& bytes) override {
        bytes = bytes_.substr(static_cast<std::size_t>(offset));
        return std::nullopt;
    }
    std::optional<FileError> copy(std::uint64_t offset, char* buffer, std::size_t size) override {
        std::memcpy(buffer, bytes_.data() + offset, size);
        return std::nullopt;
    }

private:
    std::string_view bytes_;
};

} // namespace korvalin
