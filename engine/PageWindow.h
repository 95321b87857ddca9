#pragma once

// How the two replacement rules (PlainRule.h, MarkupRule.h) read a page and hand on what they
// find. They are written once over a character source (CharSource.h), a page and an output.
// Positions are units of the page, counted from its start; characters are counted only where the
// rules speak of them (the proximity radius).
//
// The page is read through a window that moves front to back: any type with
//     const Unit* t;          t[pos] is the unit at pos, for pos in [begin, end)
//     std::size_t begin, end;
//     bool last;              end is the page's end
//     bool slide(std::size_t keep);  moves the window on so that it begins at keep; false on
//                                    failure
// A page held whole is one window with last set. The rules look back and ahead only a bounded
// number of units (the texts' lengths and the radius), so the window can be small.
//
// The output is any type with
//     bool replace(std::size_t at, std::size_t length, OccurrenceForm form);
//                                                        every replaced occurrence, in order
//     bool keep(std::size_t from);                       the window will drop what lies before
// where false stops the rule (the output failed). An output may also take occurrences of one
// length found a batch at a time (TextMatcher::findApart), as replace() would take each:
//     bool replaceApart(const std::size_t* starts, std::size_t count, std::size_t length);

#include "FileError.h"
#include "PageSource.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvalin::rules {

constexpr std::size_t npos = std::size_t(-1);

// A page held whole: one window.
template <class Unit> struct WholePage {
    const Unit* t;
    std::size_t begin;
    std::size_t end;
    bool last;

    WholePage(const Unit* units, std::size_t size) : t(units), begin(0), end(size), last(true) {}
    bool slide(std::size_t) { return false; }
};

// The window's end less `margin`, but not below its beginning.
template <class Page> std::size_t below(const Page& page, std::size_t margin) {
    return page.end - page.begin > margin ? page.end - margin : page.begin;
}

// The units a rule needs to see beyond its scanning position, and behind it when the window
// moves on: the window must be larger than their sum.
struct Reach {
    std::size_t ahead = 0;
    std::size_t behind = 0;
};

} // namespace korvalin::rules

namespace korvalin {

// A file's bytes read through a PageSource, a window at a time: the page of the rules on bytes.
class StreamedPage {
public:
    StreamedPage(PageSource& source, std::size_t minimum) : source_(source), minimum_(minimum) {}

    const unsigned char* t = nullptr; // biased: t[pos] is the unit at pos
    std::size_t begin = 0, end = 0;
    bool last = false;

    bool slide(std::size_t keep) {
        std::string_view bytes;
        if ((error_ = source_.window(keep, minimum_, bytes)))
            return false;
        // Positions stay those of the page: t is the window's start moved back by `keep`.
        t = reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(bytes.data()) -
                                                   keep);
        begin = keep;
        end = keep + bytes.size();
        last = end >= source_.size();
        if (!last && bytes.size() < std::min<std::uint64_t>(minimum_, source_.size() - keep)) {
            error_ = FileError{"Die Datei wurde während des Lesens verändert", EIO};
            return false;
        }
        return true;
    }

    const std::optional<FileError>& error() const { return error_; }

private:
    PageSource& source_;
    std::size_t minimum_;
    std::optional<FileError> error_;
};

// The least window: the source's choice, but always larger than what the rules see around
// their position, so that they move on.
inline std::size_t windowSize(const PageSource& source, const rules::Reach& reach) {
    return std::max(source.windowHint(), 2 * (reach.ahead + reach.behind) + 16);
}

} // namespace korvalin
