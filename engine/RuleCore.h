#pragma once

// The two replacement rules, written once over a character source (CharSource.h) and an output
// that receives the replacements. Positions are units of the page; characters are counted only
// where the rules speak of them (the proximity radius).
//
// The output is any type with
//     bool replace(std::size_t at, std::size_t length);
// called for every replaced occurrence, in order, with its place in the page's units; false
// stops the rule (the output failed).

#include "MarkupScanner.h"
#include "TextMatcher.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace korvalin::rules {

constexpr std::size_t npos = std::size_t(-1);

// Occurrences of the proximity text in the unchanged page, for occurrences of the search text
// at growing positions. The page is scanned once, ahead of the questions, until an occurrence
// at or after the end of the current one is known; only occurrences that may still matter are
// kept, so their number is bounded by the lengths of the two texts.
template <class Src> class NearInPage {
public:
    using Unit = typename Src::Unit;
    struct Found {
        std::size_t start, end; // units
        std::size_t charStart;
    };

    NearInPage(const TextMatcher<Src>& near, const Unit* t, std::size_t n)
        : near_(near), t_(t), n_(n), state_(near.newState()), chars_(t) {}

    // Moves on to the occurrence of the search text at [j, end).
    void advance(std::size_t j, std::size_t end) {
        while (head_ < found_.size() && found_[head_].end <= j)
            latestBefore_ = found_[head_++];
        while ((head_ == found_.size() || found_.back().start < end) && !done_) {
            if (!near_.next(t_, scanned_, n_, state_)) {
                done_ = true;
                break;
            }
            const std::size_t start = scanned_ - state_.lastLength;
            const Found found{start, scanned_, chars_.at(start)};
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

private:
    const TextMatcher<Src>& near_;
    const Unit* t_;
    std::size_t n_;
    typename TextMatcher<Src>::State state_;
    source::CharCounter<Src> chars_;
    std::size_t scanned_ = 0;
    bool done_ = false;
    std::vector<Found> found_; // in order; those before head_ are done with
    std::size_t head_ = 0;
    std::size_t after_ = 0;
    Found latestBefore_{npos, npos, npos};
};

// The proximity condition of the plain rule. The before-window is cut from the text built so
// far, which holds earlier replacements; the after-window from the page, not yet examined.
// The built text is known as pieces of the page and of the replacement, so nothing is copied,
// and only the pieces that reach into the window are kept. While the before-window lies wholly
// in page text copied since the last replacement, the page's own occurrences answer; otherwise
// a matcher reads the built text, each character at most once and only inside a window. So a
// call costs time linear in page and output, and memory bounded by the radius.
template <class Src> class Proximity {
public:
    using Unit = typename Src::Unit;

    Proximity(const TextMatcher<Src>& near, const Unit* page, std::size_t n, std::size_t radius)
        : near_(near), page_(page), radius_(radius), k_(near.chars()), inPage_(near, page, n),
          hitEnds_(page), state_(near.newState()) {}

    void appendPage(std::size_t from, std::size_t to) {
        append(page_ + from, to - from, Src::countChars(page_, from, to));
    }

    // The replacement of the occurrence just asked about.
    void appendReplacement(const Unit* units, std::size_t length, std::size_t chars) {
        append(units, length, chars);
        replacedEnd_ = size_;
        resume_ = hitEndChar_;
    }

    // Whether the occurrence at page units [j, end) qualifies; the built text holds everything
    // before it.
    bool qualifies(std::size_t j, std::size_t end) {
        inPage_.advance(j, end);
        hitEndChar_ = hitEnds_.at(end);
        const auto* after = inPage_.firstAfter();
        if (after && after->charStart + k_ <= hitEndChar_ + radius_)
            return true;
        const std::size_t windowStart = size_ > radius_ ? size_ - radius_ : 0;
        while (head_ < pieces_.size() && pieces_[head_].start + pieces_[head_].chars <= windowStart)
            ++head_;
        if (windowStart >= replacedEnd_) {
            const std::size_t lowest = resume_ + (windowStart - replacedEnd_);
            const auto* before = inPage_.latestBefore();
            return before && before->charStart >= lowest;
        }
        return builtHolds(windowStart);
    }

private:
    struct Piece {
        const Unit* units;
        std::size_t length; // units
        std::size_t start;  // char position in the built text
        std::size_t chars;
    };

    void append(const Unit* units, std::size_t length, std::size_t chars) {
        if (length == 0)
            return;
        size_ += chars;
        if (head_ < pieces_.size()) {
            Piece& last = pieces_.back();
            if (last.units + last.length == units) {
                last.length += length;
                last.chars += chars;
                return;
            }
        }
        if (head_ > 256 && head_ * 2 > pieces_.size()) {
            pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        pieces_.push_back({units, length, size_ - chars, chars});
    }

    // Reads the built text from where it last stopped (or from the window's start) to its end.
    bool builtHolds(std::size_t windowStart) {
        std::size_t from = fed_;
        if (fed_ < windowStart) {
            from = windowStart;
            state_.reset();
            latest_ = npos;
        }
        for (std::size_t i = head_; i < pieces_.size(); ++i) {
            const Piece& piece = pieces_[i];
            if (piece.start + piece.chars <= from)
                continue;
            // Within the piece fed last (it may have grown since), go on from where it stopped.
            std::size_t pos =
                fed_ > piece.start
                    ? Src::advanceChars(piece.units, fedAt_, piece.length, from - fed_)
                    : Src::advanceChars(piece.units, 0, piece.length, from - piece.start);
            std::size_t counted = pos, chars = from;
            while (near_.next(piece.units, pos, piece.length, state_)) {
                chars += Src::countChars(piece.units, counted, pos);
                counted = pos;
                latest_ = chars - k_;
            }
            from = fed_ = piece.start + piece.chars;
            fedAt_ = piece.length;
        }
        return latest_ != npos && latest_ >= windowStart;
    }

    const TextMatcher<Src>& near_;
    const Unit* page_;
    std::size_t radius_;
    std::size_t k_; // the proximity text's characters
    NearInPage<Src> inPage_;
    source::CharCounter<Src> hitEnds_;
    std::size_t hitEndChar_ = 0;
    std::size_t size_ = 0;        // chars of the built text
    std::size_t replacedEnd_ = 0; // built text position just after the last replacement
    std::size_t resume_ = 0;      // page char position that follows it
    std::vector<Piece> pieces_;
    std::size_t head_ = 0;  // pieces before it lie wholly before the window
    std::size_t fed_ = 0;   // built text read by the matcher
    std::size_t fedAt_ = 0; // where that is in units of the piece it ends in
    typename TextMatcher<Src>::State state_;
    std::size_t latest_ = npos; // start of the latest occurrence read since the last reset
};

// The typed texts of a plain rule in the page's encoding.
template <class Src> struct PlainTexts {
    const TextMatcher<Src>& search;
    const typename Src::Unit* replacement;
    std::size_t replacementLength; // units
    std::size_t replacementChars;
    const TextMatcher<Src>* near; // null: empty proximity text
    std::size_t radius;           // 0: no proximity condition
};

// Text+HTML: every occurrence of the search text, left to right, replaced where the proximity
// condition holds. Returns false when the output stopped it.
template <class Src, class Output>
bool plainRule(const typename Src::Unit* t, std::size_t n, const PlainTexts<Src>& texts,
               Output& out) {
    const TextMatcher<Src>& search = texts.search;
    auto state = search.newState();
    std::size_t pos = 0;
    if (texts.radius == 0) {
        while (search.next(t, pos, n, state)) {
            if (!out.replace(pos - state.lastLength, state.lastLength))
                return false;
            state.reset(); // later occurrences begin at pos or after
        }
        return true;
    }

    const std::size_t k = texts.near ? texts.near->chars() : 0;
    if (k > texts.radius)
        return true; // too long for either window
    std::optional<Proximity<Src>> proximity;
    if (texts.near)
        proximity.emplace(*texts.near, t, n, texts.radius);

    bool builtHoldsText = false; // for an empty proximity text
    std::size_t q = 0;           // t[q...] is the part not yet examined
    while (search.next(t, pos, n, state)) {
        const std::size_t length = state.lastLength;
        const std::size_t j = pos - length;
        if (j < q)
            continue; // begins inside the last replaced occurrence
        if (proximity)
            proximity->appendPage(q, j);
        builtHoldsText = builtHoldsText || j > q;
        q = j;
        // An empty proximity text stands in every window that holds a character.
        const bool qualifies = proximity ? proximity->qualifies(j, pos) : builtHoldsText || pos < n;
        if (qualifies) {
            if (!out.replace(j, length))
                return false;
            if (proximity)
                proximity->appendReplacement(texts.replacement, texts.replacementLength,
                                             texts.replacementChars);
            builtHoldsText = builtHoldsText || texts.replacementLength > 0;
            q = pos;
            state.reset(); // later occurrences must begin at q or after
        } else {
            // Step one character on; the matcher's state still finds occurrences that overlap.
            const std::size_t next = j + Src::charLength(t, j);
            if (proximity)
                proximity->appendPage(j, next);
            builtHoldsText = true;
            q = next;
        }
    }
    return true;
}

// Text mode (only the text parts between tags) or HTML mode (only the tag parts). Returns false
// when the output stopped it.
template <class Src, class Output>
bool markupRule(const typename Src::Unit* t, std::size_t n, const TextMatcher<Src>& search,
                bool searchTags, Output& out) {
    auto state = search.newState();
    std::size_t length = 0;
    // Most pages do not hold the search text at all: then there is nothing to cut.
    if (n == 0 || search.find(t, 0, n, state, length) == TextMatcher<Src>::npos)
        return true;

    // Occurrences never span two parts nor take in a protected sequence, so every stretch
    // between them is searched on its own.
    const std::size_t minimum = search.chars();
    auto replaceIn = [&](std::size_t from, std::size_t to) {
        if (to - from < minimum)
            return true;
        for (std::size_t j; (j = search.find(t, from, to, state, length)) != TextMatcher<Src>::npos;
             from = j + length) {
            if (!out.replace(j, length))
                return false;
        }
        return true;
    };

    using Scanner = MarkupScanner<typename Src::Unit>;
    using Kind = typename Scanner::Kind;
    bool inTag = true; // the text before the first "<" begins as a tag part
    std::size_t stretch = 0;
    const bool went = Scanner(t, n).scan([&](const typename Scanner::Mark& mark) {
        bool ok = true;
        switch (mark.kind) {
        case Kind::Cut:
            if (inTag == searchTags)
                ok = replaceIn(stretch, mark.pos);
            stretch = mark.pos;
            inTag = true;
            break;
        case Kind::Close:
            if (inTag) {
                if (searchTags)
                    ok = replaceIn(stretch, mark.pos + 1);
                stretch = mark.pos + 1;
                inTag = false;
            }
            break;
        case Kind::Touching:
            if (inTag)
                break; // a tag part shows it as "><" again, to the search too
            [[fallthrough]];
        case Kind::Operator:
            if (inTag == searchTags)
                ok = replaceIn(stretch, mark.pos);
            stretch = mark.pos + mark.length;
            break;
        }
        return ok;
    });
    if (!went)
        return false;
    return inTag != searchTags || replaceIn(stretch, n);
}

} // namespace korvalin::rules
