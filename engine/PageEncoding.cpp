#include "PageEncoding.h"

#include "PageWindow.h"
#include "Utf8.h"

#include <algorithm>
#include <string>

namespace korvalin {

namespace {

// Whether the page is valid UTF-8, read through window by window; each window is checked up to
// the start of a character that it cuts off. Stops at the window that fails.
bool isUtf8(StreamedPage& page) {
    std::size_t from = 0;
    while (true) {
        std::size_t to = page.end;
        if (!page.last) {
            std::size_t lead = to;
            while (lead > from && to - lead < 4 && (page.t[lead - 1] & 0xC0) == 0x80)
                --lead;
            if (lead > from && page.t[lead - 1] >= 0xC0)
                to = lead - 1;
        }
        if (!korvalin::isUtf8(
                std::string_view(reinterpret_cast<const char*>(page.t + from), to - from)))
            return false;
        if (page.last)
            return true;
        from = to;
        if (!page.slide(from))
            return false;
    }
}

// The sequences and stray bytes of the whole page, unless its stray bytes outnumber what the
// rest of it could hold in sequences.
bool tally(StreamedPage& page, std::uint64_t size, Utf8Tally& tally) {
    if (page.begin != 0 && !page.slide(0))
        return false;
    std::size_t pos = 0;
    while (true) {
        pos +=
            tallyUtf8(std::string_view(reinterpret_cast<const char*>(page.t + pos), page.end - pos),
                      page.last, tally);
        if (page.last || tally.strays > tally.sequences + (size - pos) / 2)
            return true;
        if (!page.slide(pos))
            return false;
    }
}

// UTF-16 and UTF-32 without a byte order mark show themselves by their zero bytes: markup and
// Latin text are characters below U+0100, whose every unit holds zero bytes in the same places.
// A page that is Windows-1252 or UTF-8 would need a quarter or more of its bytes to be NUL,
// all at those places, to look the same; a stray NUL here and there never does.
enum class Unicode { None, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

// UTF-32: every unit a character (no surrogate, nothing beyond U+10FFFF), most of them not NUL.
Unicode utf32(const unsigned char* t, std::size_t units) {
    for (const bool little : {true, false}) {
        std::size_t characters = 0;
        bool valid = units > 0;
        for (std::size_t u = 0; valid && u < units; ++u) {
            const unsigned char* b = t + 4 * u;
            const char32_t c = little ? char32_t(b[0]) | char32_t(b[1]) << 8 |
                                            char32_t(b[2]) << 16 | char32_t(b[3]) << 24
                                      : char32_t(b[3]) | char32_t(b[2]) << 8 |
                                            char32_t(b[1]) << 16 | char32_t(b[0]) << 24;
            valid = c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
            characters += c != 0;
        }
        if (valid && 2 * characters >= units)
            return little ? Unicode::Utf32Le : Unicode::Utf32Be;
    }
    return Unicode::None;
}

// UTF-16: half the units or more are characters from U+0001 to U+00FF in one byte order, far
// more than look so in the other, and the surrogates come in pairs.
Unicode utf16(const unsigned char* t, std::size_t units) {
    std::size_t low = 0, high = 0; // units (x, 0) and (0, x) with x not zero
    for (std::size_t u = 0; u < units; ++u) {
        low += t[2 * u] != 0 && t[2 * u + 1] == 0;
        high += t[2 * u] == 0 && t[2 * u + 1] != 0;
    }
    const bool little = low >= high;
    const std::size_t latin = little ? low : high, other = little ? high : low;
    if (latin == 0 || 2 * latin < units || latin < 4 * other)
        return Unicode::None;
    bool highSurrogate = false;
    for (std::size_t u = 0; u < units; ++u) {
        const unsigned char top = t[2 * u + (little ? 1 : 0)];
        const bool lead = top >= 0xD8 && top <= 0xDB, trail = top >= 0xDC && top <= 0xDF;
        if (trail != highSurrogate)
            return Unicode::None;
        highSurrogate = lead;
    }
    return little ? Unicode::Utf16Le : Unicode::Utf16Be;
}

FileError unsupported(const char* name, bool withMark) {
    return FileError{std::string("Die Datei ist ") + name +
                         (withMark ? ")" : ", ohne Byte-Order-Mark)") +
                         "; Korvalin bearbeitet nur UTF-8- und Windows-1252-Dateien",
                     kUnsupportedEncodingError};
}

const char* nameOf(Unicode unicode) {
    constexpr const char* kNames[] = {"", "UTF-16-kodiert (Little Endian",
                                      "UTF-16-kodiert (Big Endian", "UTF-32-kodiert (Little Endian",
                                      "UTF-32-kodiert (Big Endian"};
    return kNames[static_cast<int>(unicode)];
}

} // namespace

std::optional<FileError> unsupportedEncoding(std::string_view start, std::uint64_t size) {
    using namespace std::string_view_literals;
    // UTF-32 first: its little-endian mark begins like UTF-16's.
    const struct {
        std::string_view mark;
        Unicode unicode;
    } marks[] = {
        {"\xFF\xFE\0\0"sv, Unicode::Utf32Le},
        {"\0\0\xFE\xFF"sv, Unicode::Utf32Be},
        {"\xFF\xFE"sv, Unicode::Utf16Le},
        {"\xFE\xFF"sv, Unicode::Utf16Be},
    };
    for (const auto& mark : marks) {
        if (start.substr(0, mark.mark.size()) == mark.mark)
            return unsupported(nameOf(mark.unicode), true);
    }
    // Zero bytes in every unit are the only sign, so a page without any is neither.
    const std::string_view sample = start.substr(0, kEncodingSample);
    if (sample.find('\0') == std::string_view::npos)
        return std::nullopt;
    const auto* t = reinterpret_cast<const unsigned char*>(sample.data());
    Unicode unicode = size % 4 == 0 ? utf32(t, sample.size() / 4) : Unicode::None;
    if (unicode == Unicode::None && size % 2 == 0)
        unicode = utf16(t, sample.size() / 2);
    if (unicode == Unicode::None)
        return std::nullopt;
    return unsupported(nameOf(unicode), false);
}

std::optional<FileError> findEncoding(PageSource& source, EncodingFinding& finding,
                                      std::size_t window) {
    finding = {};
    StreamedPage page(source, std::max(window, windowSize(source, {})));
    const bool valid = page.slide(0) && isUtf8(page);
    if (page.error())
        return page.error();
    if (valid)
        return std::nullopt;
    Utf8Tally counts;
    if (!tally(page, source.size(), counts))
        return page.error();
    if (counts.sequences > counts.strays)
        finding.strayBytes = counts.strays;
    else
        finding.encoding = PageEncoding::Windows1252;
    return std::nullopt;
}

EncodingFinding findEncoding(std::string_view bytes) {
    MemoryPageSource source(bytes);
    EncodingFinding finding;
    findEncoding(source, finding);
    return finding;
}

std::optional<FileError> refusedEncoding(PageSource& source) {
    StreamedPage head(source, kEncodingSample);
    if (!head.slide(0))
        return head.error();
    const std::string_view start(reinterpret_cast<const char*>(head.t), head.end);
    return unsupportedEncoding(start, source.size());
}

} // namespace korvalin
