#pragma once

#include "FileError.h"
#include "PageText.h"
#include "Utf8.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvalin {

// How a file's bytes become characters and back.
enum class PageEncoding { Utf8, Windows1252 };

struct DecodedPage {
    PageText text;
    PageEncoding encoding;
};

// Number of the failure for a character that the file's encoding cannot hold (EILSEQ on Linux,
// fixed so that logs read the same on every system).
inline constexpr int kUnencodableCharacterError = 84;

// The encoding of a file: UTF-8 when its bytes are valid UTF-8, otherwise Windows-1252.
inline PageEncoding detectEncoding(std::string_view bytes) {
    return isUtf8(bytes) ? PageEncoding::Utf8 : PageEncoding::Windows1252;
}

// The Windows-1252 byte of a character, if the code page has one.
std::optional<std::uint8_t> windows1252Byte(char32_t c);

// The character a Windows-1252 byte stands for (the five unassigned bytes stand for the C1
// control of the same value).
char32_t windows1252Char(std::uint8_t byte);

// Decodes a whole file: UTF-8 when the bytes are strictly valid UTF-8 (pure ASCII included),
// otherwise Windows-1252 with all 256 byte values kept.
DecodedPage decodePage(std::string_view bytes);

// Encodes a page back into bytes of the given encoding; text that came from decodePage comes
// back byte for byte. Fails, leaving `out` unspecified, on a character the encoding cannot hold.
std::optional<FileError> encodePage(const PageText& text, PageEncoding encoding, std::string& out);

// Appends the UTF-8 form of a Unicode scalar value (no checks).
void appendUtf8(std::string& out, char32_t c);

// Decodes strictly valid UTF-8; nullopt for anything else.
std::optional<PageText> decodeUtf8(std::string_view bytes);

} // namespace korvalin
