#pragma once

// The markup rule (Text and HTML mode): occurrences only in the text parts between the tags, or
// only in the tags. Pages and outputs as in PageWindow.h.

#include "MarkupScanner.h"
#include "PageWindow.h"
#include "TextMatcher.h"

#include <algorithm>
#include <cstddef>

namespace korvalin::rules {

// Walks the parts of a page as the markup rule cuts them, and hands every stretch of the chosen
// kind (only text parts, or only tag parts) to `search`, as far as each is known. Occurrences
// never span two parts nor take in a protected sequence, so every stretch between the marks is
// searched on its own. `search` offers
//     void open(bool tag);                a new stretch begins (tag: a tag part)
//     bool searchTo(const Unit* t, std::size_t& pos, std::size_t limit, std::size_t end,
//                   bool ends);           feeds the stretch from pos below limit (bytes below end
//                                         may be read; ends: the stretch ends at limit); false
//                                         stops
//     std::size_t lookBack() const;       units before pos it still reads
// and `out` offers keep() as in PageWindow.h. Returns false when one of them or the page stopped.
template <class Unit, class Page, class Search, class Output>
bool markupParts(Page& page, bool searchTags, Search& search, Output& out) {
    using Scanner = MarkupScanner<Unit>;
    using Kind = typename Scanner::Kind;

    bool inTag = true; // the text before the first "<" begins as a tag part
    std::size_t stretch = 0;
    std::size_t searched = 0; // the open stretch is searched up to here
    auto searchTo = [&](std::size_t limit, bool ends = true) {
        return inTag != searchTags || search.searchTo(page.t, searched, limit, page.end, ends);
    };
    auto open = [&](std::size_t at, bool tag) {
        stretch = searched = at;
        inTag = tag;
        search.open(tag);
    };
    auto onMark = [&](const typename Scanner::Mark& mark) {
        switch (mark.kind) {
        case Kind::Cut:
            if (!searchTo(mark.pos))
                return false;
            open(mark.pos, true);
            break;
        case Kind::Close:
            if (inTag) {
                if (!searchTo(mark.pos + 1))
                    return false;
                open(mark.pos + 1, false);
            }
            break;
        case Kind::Touching:
            if (inTag)
                break; // a tag part shows it as "><" again, to the search too
            [[fallthrough]];
        case Kind::Operator:
            if (!searchTo(mark.pos))
                return false;
            open(mark.pos + mark.length, inTag);
            break;
        }
        return true;
    };

    Scanner scanner;
    std::size_t scanned = 0;
    while (true) {
        // The scanner looks two units beyond its end.
        const std::size_t to = page.last ? page.end : below(page, 2);
        if (!scanner.scan(page.t, scanned, to, page.last, onMark))
            return false;
        scanned = to;
        if (page.last)
            return searchTo(page.end);
        const std::size_t settled = scanner.settledUpTo(to);
        if (!searchTo(settled, false))
            return false;
        // The scanner looks one unit back; an occurrence in progress began at most
        // search.lookBack() back, and not before its stretch.
        std::size_t keep = std::min(to - 1, settled);
        if (inTag == searchTags)
            keep = std::min(
                keep,
                std::max(stretch, searched > search.lookBack() ? searched - search.lookBack() : 0));
        keep = std::max(keep, page.begin);
        if (!out.keep(keep) || !page.slide(keep))
            return false;
    }
}

// The search text of the markup rule in a stretch: every occurrence is replaced, and the search
// goes on behind it. Matcher: a TextMatcher, or a ReadingMatcher (ReadingMatcher.h).
template <class Matcher, class Output> struct ReplacingSearch {
    const Matcher& matcher;
    typename Matcher::State state;
    Output& out;

    void open(bool) { state.reset(); }
    bool searchTo(const typename Matcher::Unit* t, std::size_t& pos, std::size_t limit,
                  std::size_t end, bool ends) {
        return eachApart(matcher, t, pos, limit, end, ends, state, out);
    }
    std::size_t lookBack() const { return matcher.maxUnits(); }
};

// Text mode (only the text parts between tags) or HTML mode (only the tag parts). Returns false
// when the output or the page stopped it.
template <class Matcher, class Page, class Output>
bool markupRule(Page& page, const Matcher& search, bool searchTags, Output& out) {
    ReplacingSearch<Matcher, Output> replacing{search, search.newState(), out};
    return markupParts<typename Matcher::Unit>(page, searchTags, replacing, out);
}

// Whether the search text occurs in the page at all (reading it through, from its start, up to
// the first occurrence). False also when the page failed.
template <class Src, class Page> bool occurs(Page& page, const TextMatcher<Src>& search) {
    auto state = search.newState();
    std::size_t pos = 0;
    while (true) {
        if (search.next(page.t, pos, page.last ? page.end : below(page, Src::kMaxCharUnits),
                        page.end, state))
            return true;
        if (page.last)
            return false;
        const std::size_t keep =
            std::max(pos > search.maxUnits() ? pos - search.maxUnits() : 0, page.begin);
        if (!page.slide(keep))
            return false;
    }
}

} // namespace korvalin::rules
