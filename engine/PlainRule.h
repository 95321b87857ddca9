#pragma once

// The plain rule (Text+HTML mode): every occurrence of the search text, with the proximity
// condition. Pages and outputs as in PageWindow.h.

#include "PageWindow.h"
#include "TextMatcher.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace korvalin::rules {

// Occurrences of the proximity text in the unchanged page, for occurrences of the search text
// at growing positions. The page is scanned once, ahead of the questions, far enough to know
// whether an occurrence stands in the after-window of the current one; only occurrences that
// may still matter are kept, so their number is bounded by the lengths of the texts.
template <class Src> class NearInPage {
public:
    using Unit = typename Src::Unit;
    struct Found {
        std::size_t start, end; // units
        std::size_t charStart;
    };

    explicit NearInPage(const TextMatcher<Src>& near) : near_(near), state_(near.newState()) {}

    // Moves on to the occurrence of the search text at [j, end), looking at most up to `bound`
    // (beyond which no occurrence can stand in the after-window).
    template <class Page>
    void advance(const Page& page, std::size_t j, std::size_t end, std::size_t bound) {
        while (head_ < found_.size() && found_[head_].end <= j)
            latestBefore_ = found_[head_++];
        const std::size_t limit = std::min(bound, page.end);
        while ((head_ == found_.size() || found_.back().start < end) && !done_ &&
               scanned_ < limit) {
            if (!near_.next(page.t, scanned_, limit, page.end, state_)) {
                done_ = page.last && limit == page.end;
                break;
            }
            const std::size_t start = scanned_ - state_.lastLength;
            const Found found{start, scanned_, chars_.at(page.t, start)};
            if (found.end <= j)
                latestBefore_ = found; // all found before it ended earlier still
            else
                found_.push_back(found);
        }
        after_ = std::max(after_, head_);
        while (after_ < found_.size() && found_[after_].start < end)
            ++after_;
        if (head_ > 64 && head_ * 2 > found_.size()) {
            found_.erase(found_.begin(), found_.begin() + static_cast<std::ptrdiff_t>(head_));
            after_ -= head_;
            head_ = 0;
        }
    }

    // The latest occurrence that ends at or before j, or null.
    const Found* latestBefore() const {
        return latestBefore_.start != npos ? &latestBefore_ : nullptr;
    }

    // The first occurrence at or after the end of the current one, or null.
    const Found* firstAfter() const { return after_ < found_.size() ? &found_[after_] : nullptr; }

    // Where the scan needs the page from when the window moves on to `keep`, before which no
    // later occurrence of the search text begins. The scan catches up to `keep` first, so that
    // no occurrence is missed; those that end before it all end before the next question.
    template <class Page> std::size_t keepFrom(const Page& page, std::size_t keep) {
        while (head_ < found_.size() && found_[head_].end <= keep)
            latestBefore_ = found_[head_++];
        while (scanned_ < keep && near_.next(page.t, scanned_, keep, page.end, state_)) {
            const std::size_t start = scanned_ - state_.lastLength;
            const Found found{start, scanned_, chars_.at(page.t, start)};
            if (found.end <= keep && head_ == found_.size())
                latestBefore_ = found;
            else
                found_.push_back(found);
        }
        const std::size_t from = scanned_ > near_.maxUnits() ? scanned_ - near_.maxUnits() : 0;
        keep = Src::charStart(page.t, std::min(keep, std::max(from, page.begin)), page.begin,
                              page.end);
        chars_.moveTo(page.t, keep);
        return keep;
    }

private:
    const TextMatcher<Src>& near_;
    typename TextMatcher<Src>::State state_;
    source::CharCounter<Src> chars_;
    std::size_t scanned_ = 0;
    bool done_ = false;
    std::vector<Found> found_; // in order; those before head_ are done with
    std::size_t head_ = 0;
    std::size_t after_ = 0;
    Found latestBefore_{npos, npos, npos};
};

// The last characters of the text built so far (the output), enough for the before-window.
template <class Src> class BuiltTail {
public:
    using Unit = typename Src::Unit;

    explicit BuiltTail(std::size_t radius)
        : keepUnits_(Src::kMaxCharUnits * radius + Src::kMaxCharUnits) {}

    std::size_t size() const { return chars_; }

    void append(const Unit* units, std::size_t length, std::size_t chars) {
        // What is let go of ends at a character's start, so that the rest reads as it did.
        if (length > keepUnits_) {
            const std::size_t skipped = startFrom(units, length - keepUnits_, length);
            const std::size_t skippedChars = chars - Src::countChars(units, skipped, length);
            units_.clear();
            start_ = chars_ + skippedChars;
            units += skipped;
            length -= skipped;
            fedAt_ = npos;
        } else if (units_.size() + length > 2 * keepUnits_ + 4096) {
            const std::size_t drop =
                startFrom(units_.data(), units_.size() - keepUnits_, units_.size());
            start_ += Src::countChars(units_.data(), 0, drop);
            units_.erase(0, drop);
            fedAt_ = fedAt_ != npos && fedAt_ >= drop ? fedAt_ - drop : npos;
        }
        units_.append(units, length);
        chars_ += chars;
    }

    // Whether `near` stands wholly in the built text from char position windowStart on. Reads
    // from where it last stopped (or from the window's start), each unit at most once.
    bool holds(const TextMatcher<Src>& near, typename TextMatcher<Src>::State& state,
               std::size_t windowStart) {
        std::size_t from = fed_;
        if (fed_ < windowStart) {
            from = windowStart;
            state.reset();
            latest_ = npos;
        }
        std::size_t pos;
        if (fedAt_ != npos && fed_ >= start_)
            pos = Src::advanceChars(units_.data(), fedAt_, units_.size(), from - fed_);
        else
            pos = Src::advanceChars(units_.data(), 0, units_.size(), from - start_);
        std::size_t counted = pos, chars = from;
        while (near.next(units_.data(), pos, units_.size(), units_.size(), state)) {
            chars += Src::countChars(units_.data(), counted, pos);
            counted = pos;
            latest_ = chars - near.chars();
        }
        fed_ = chars_;
        fedAt_ = units_.size();
        return latest_ != npos && latest_ >= windowStart;
    }

private:
    // The first character's start at or after pos, in units that begin and end with one.
    static std::size_t startFrom(const Unit* units, std::size_t pos, std::size_t end) {
        const std::size_t start = Src::charStart(units, pos, 0, end);
        return start == pos ? pos : start + Src::charLength(units, start);
    }

    std::size_t keepUnits_;
    std::basic_string<Unit> units_; // the built text from char position start_ on
    std::size_t start_ = 0;
    std::size_t chars_ = 0;     // of the whole built text
    std::size_t fed_ = 0;       // built text read by the matcher
    std::size_t fedAt_ = 0;     // where that is in units_, npos when it was dropped
    std::size_t latest_ = npos; // start of the latest occurrence read since the last reset
};

// The proximity condition of the plain rule. The before-window is cut from the text built so
// far, which holds earlier replacements; the after-window from the page, not yet examined.
// While the before-window lies wholly in page text copied since the last replacement, the
// page's own occurrences answer; otherwise a matcher reads the tail of the built text, each
// character at most once and only inside a window. So a call costs time linear in page and
// output, and memory bounded by the radius.
template <class Src> class Proximity {
public:
    using Unit = typename Src::Unit;

    Proximity(const TextMatcher<Src>& near, std::size_t radius)
        : near_(near), radius_(radius), k_(near.chars()), inPage_(near), tail_(radius),
          state_(near.newState()) {}

    // Units beyond the end of an occurrence that the after-window can reach.
    std::size_t ahead() const {
        return Src::kMaxCharUnits * (radius_ + k_ + 1) + near_.maxUnits() + 8;
    }

    template <class Page> void appendPage(const Page& page, std::size_t from, std::size_t to) {
        tail_.append(page.t + from, to - from, Src::countChars(page.t, from, to));
    }

    // The replacement of the occurrence just asked about.
    void appendReplacement(const Unit* units, std::size_t length, std::size_t chars) {
        tail_.append(units, length, chars);
        replacedEnd_ = tail_.size();
        resume_ = hitEndChar_;
    }

    // Whether the occurrence at page units [j, end) qualifies; the built text holds everything
    // before it.
    template <class Page> bool qualifies(const Page& page, std::size_t j, std::size_t end) {
        inPage_.advance(page, j, end, end + ahead());
        hitEndChar_ = hitEnds_.at(page.t, end);
        const auto* after = inPage_.firstAfter();
        if (after && after->charStart + k_ <= hitEndChar_ + radius_)
            return true;
        const std::size_t size = tail_.size();
        const std::size_t windowStart = size > radius_ ? size - radius_ : 0;
        if (windowStart >= replacedEnd_) {
            const std::size_t lowest = resume_ + (windowStart - replacedEnd_);
            const auto* before = inPage_.latestBefore();
            return before && before->charStart >= lowest;
        }
        return tail_.holds(near_, state_, windowStart);
    }

    // Where the proximity needs the page from when the window moves on to `keep`.
    template <class Page> std::size_t keepFrom(const Page& page, std::size_t keep) {
        keep = inPage_.keepFrom(page, keep);
        hitEnds_.moveTo(page.t, keep);
        return keep;
    }

private:
    const TextMatcher<Src>& near_;
    std::size_t radius_;
    std::size_t k_; // the proximity text's characters
    NearInPage<Src> inPage_;
    source::CharCounter<Src> hitEnds_;
    std::size_t hitEndChar_ = 0;
    BuiltTail<Src> tail_;
    std::size_t replacedEnd_ = 0; // built text position just after the last replacement
    std::size_t resume_ = 0;      // page char position that follows it
    typename TextMatcher<Src>::State state_;
};

// The typed texts of a plain rule in the page's encoding; the search text matched by a
// TextMatcher, or by a ReadingMatcher (ReadingMatcher.h) that reads the page as a visitor does.
template <class Src, class Search = TextMatcher<Src>> struct PlainTexts {
    const Search& search;
    const typename Src::Unit* replacement;
    std::size_t replacementLength; // units
    std::size_t replacementChars;
    const TextMatcher<Src>* near; // null: empty proximity text
    std::size_t radius;           // 0: no proximity condition
};

// How far the plain rule reads around its position.
template <class Src, class Search> Reach plainReach(const PlainTexts<Src, Search>& texts) {
    Reach reach{texts.search.lookAhead() + 4, texts.search.maxUnits() + 4};
    if (texts.radius > 0 && texts.near)
        reach.ahead += Src::kMaxCharUnits * (texts.radius + texts.near->chars() + 1) +
                       2 * texts.near->maxUnits() + 16;
    return reach;
}

// Text+HTML: every occurrence of the search text, left to right, replaced where the proximity
// condition holds. Returns false when the output or the page stopped it.
template <class Src, class Search, class Page, class Output>
bool plainRule(Page& page, const PlainTexts<Src, Search>& texts, Output& out) {
    const Search& search = texts.search;
    const Reach reach = plainReach(texts);
    auto state = search.newState();
    std::size_t pos = 0;

    const std::size_t k = texts.near ? texts.near->chars() : 0;
    if (texts.radius > 0 && k > texts.radius)
        return true; // too long for either window
    std::optional<Proximity<Src>> proximity;
    if (texts.radius > 0 && texts.near)
        proximity.emplace(*texts.near, texts.radius);

    bool builtHoldsText = false; // for an empty proximity text
    std::size_t q = 0;           // the page from q on is not examined yet
    while (true) {
        const std::size_t limit = page.last ? page.end : below(page, reach.ahead);
        // Without the proximity condition every occurrence is replaced, and no built text kept.
        if (texts.radius == 0 &&
            !eachApart(search, page.t, pos, limit, page.end, page.last, state, out))
            return false;
        while (texts.radius > 0 && search.next(page.t, pos, limit, page.end, page.last, state)) {
            const std::size_t length = state.lastLength;
            const std::size_t j = pos - length;
            if (j < q)
                continue; // begins inside the last replaced occurrence
            if (proximity)
                proximity->appendPage(page, q, j);
            builtHoldsText = builtHoldsText || j > q;
            q = j;
            // An empty proximity text stands in every window that holds a character.
            const bool qualifies =
                proximity ? proximity->qualifies(page, j, pos) : builtHoldsText || pos < page.end;
            if (qualifies) {
                if (!out.replace(j, length, search.form(state)))
                    return false;
                if (proximity)
                    proximity->appendReplacement(texts.replacement, texts.replacementLength,
                                                 texts.replacementChars);
                builtHoldsText = builtHoldsText || texts.replacementLength > 0;
                q = pos;
                state.reset(); // later occurrences must begin at q or after
            } else {
                // Step one character on; the matcher's state still finds occurrences that
                // overlap.
                const std::size_t next = j + Src::charLength(page.t, j);
                if (proximity)
                    proximity->appendPage(page, j, next);
                builtHoldsText = true;
                q = next;
            }
        }
        if (page.last)
            return true;
        // An occurrence in progress began at most reach.behind units back; the examined text
        // before that goes into the built text now.
        std::size_t keep = Src::charStart(
            page.t, std::max(pos > reach.behind ? pos - reach.behind : 0, page.begin), page.begin,
            page.end);
        if (texts.radius > 0 && keep > q) {
            if (proximity)
                proximity->appendPage(page, q, keep);
            builtHoldsText = true;
            q = keep;
        }
        if (proximity)
            keep = proximity->keepFrom(page, keep);
        if (!out.keep(keep) || !page.slide(keep))
            return false;
    }
}

} // namespace korvalin::rules
