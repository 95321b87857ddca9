/*
 * Adapts the line breaks of typed texts to a file's own ending, and finds that ending by reading
 * the page through a moving window up to its first CR or LF.
 */
#include "LineEnding.h"

#include "PageWindow.h"

namespace korvalin {

PageText adaptLineBreaks(const PageText& typed, LineEnding ending) {
    const std::u32string_view lineBreak = ending == LineEnding::CrLf ? U"\r\n"
                                          : ending == LineEnding::Cr ? U"\r"
                                                                     : U"\n";
    PageText adapted;
    adapted.reserve(typed.size());
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char32_t c = typed[i];
        if (c == U'\r' || c == U'\n') {
            adapted.append(lineBreak);
            // CR LF counts as one break, so "a\r\nb" adapted to Cr becomes "a\rb", not two CRs.
            if (c == U'\r' && i + 1 < typed.size() && typed[i + 1] == U'\n')
                ++i;
        } else {
            adapted += c;
        }
    }
    return adapted;
}

std::optional<FileError> findLineEnding(PageSource& source, LineEnding& ending) {
    ending = LineEnding::Lf;
    StreamedPage page(source, windowSize(source, {}));
    if (!page.slide(0))
        return page.error();
    while (true) {
        const std::string_view bytes(reinterpret_cast<const char*>(page.t + page.begin),
                                     page.end - page.begin);
        // Only the first CR or LF decides; a first LF means Lf, since no CR came before it.
        const std::size_t at = bytes.find_first_of("\r\n");
        if (at != std::string_view::npos) {
            const std::size_t i = page.begin + at;
            if (page.t[i] == '\n')
                return std::nullopt;
            // A CR at the window's end: move on to see what follows it.
            if (i + 1 == page.end && !page.last && !page.slide(i))
                return page.error();
            // Positions stay those of the page after a slide, so the CR is still at i; a CR that
            // is the page's last byte gives Cr.
            ending = i + 1 < page.end && page.t[i + 1] == '\n' ? LineEnding::CrLf : LineEnding::Cr;
            return std::nullopt;
        }
        if (page.last)
            return std::nullopt;
        // No break in this window, so none of its bytes are needed any more and the window moves
        // past all of them.
        if (!page.slide(page.end))
            return page.error();
    }
}

} // namespace korvalin
