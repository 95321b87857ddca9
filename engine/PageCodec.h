#pragma once

#include "FileError.h"
#include "PageEncoding.h"
#include "PageText.h"
#include "Utf8.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvalin {

struct DecodedPage {
    PageText text;
    PageEncoding encoding;
    std::uint64_t strayBytes = 0; // of a UTF-8 page, each strayChar(byte) in the text
};

// Number of the failure for a character that the file's encoding cannot hold (EILSEQ on Linux,
// fixed so that logs read the same on every system).
inline constexpr int kUnencodableCharacterError = 84;

// The Windows-1252 byte of a character, if the code page has one.
std::optional<std::uint8_t> windows1252Byte(char32_t c);

// The character a Windows-1252 byte stands for (the five unassigned bytes stand for the C1
// control of the same value).
char32_t windows1252Char(std::uint8_t byte);

// Decodes a whole file in the encoding the rules read it in (findEncoding): UTF-8 with its stray
// bytes as strayChar(byte), or Windows-1252 with all 256 byte values kept.
DecodedPage decodePage(std::string_view bytes);

// Encodes text into bytes of the given encoding. Fails, leaving `out` unspecified, on a
// character the encoding cannot hold (in UTF-8: a surrogate or a value beyond U+10FFFF).
std::optional<FileError> encodePage(const PageText& text, PageEncoding encoding, std::string& out);

// The same for a page as decodePage gives it, whose stray bytes go back as they were: a page
// from decodePage comes back byte for byte.
std::optional<FileError> encodePage(const DecodedPage& page, std::string& out);

// Appends the UTF-8 form of a Unicode scalar value (no checks).
void appendUtf8(std::string& out, char32_t c);

// Decodes strictly valid UTF-8; nullopt for anything else.
std::optional<PageText> decodeUtf8(std::string_view bytes);

// Decodes UTF-8 with its stray bytes, each as strayChar(byte): the text of a page read as UTF-8,
// or of a piece of one that begins at a character's start. Whoever shows it may put U+FFFD in
// their place.
PageText decodeUtf8WithStrays(std::string_view bytes);

} // namespace korvalin
