#pragma once

#include "FileError.h"
#include "PageSource.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvalin {

// How a file's bytes become characters and back.
enum class PageEncoding { Utf8, Windows1252 };

// A page's encoding as the rules read it. UTF-8 when its bytes are valid UTF-8, and also when
// its valid sequences of two to four bytes outnumber its stray bytes (bytes in no valid
// sequence: each is then a character of its own that matches nothing and is kept as it is);
// otherwise Windows-1252.
struct EncodingFinding {
    PageEncoding encoding = PageEncoding::Utf8;
    std::uint64_t strayBytes = 0; // of a page read as UTF-8
};

EncodingFinding findEncoding(std::string_view bytes);

// The same for a page read through a window of at least `window` bytes (0: the page's own
// choice); fails where the page does. A rule passes the window it will need, so that a page too
// large for it fails before it is read through.
std::optional<FileError> findEncoding(PageSource& page, EncodingFinding& finding,
                                      std::size_t window = 0);

// Number of the failure for a file in UTF-16 or UTF-32 (EILSEQ on Linux).
inline constexpr int kUnsupportedEncodingError = 84;

// The bytes at a page's start that tell UTF-16 and UTF-32 without a byte order mark.
inline constexpr std::size_t kEncodingSample = 4096;

// The failure for a file in UTF-16 or UTF-32, with a byte order mark or without one: such files
// are never edited as bytes. `start` holds the page's first kEncodingSample bytes (all of a
// shorter page), `size` is the page's length.
std::optional<FileError> unsupportedEncoding(std::string_view start, std::uint64_t size);

class PageSource;
// Reads the head of the page and refuses a page in UTF-16 or UTF-32, whatever the rule.
std::optional<FileError> refusedEncoding(PageSource& source);

} // namespace korvalin
