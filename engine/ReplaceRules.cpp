#include "ReplaceRules.h"

#include "TextMatcher.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvalin {

namespace {

constexpr std::size_t npos = TextMatcher::npos;

// Occurrences of the proximity text in the unchanged page, for occurrences of the search
// text at growing positions j. The page is scanned once, ahead of the questions, until an
// occurrence at or after the end of the current one is known.
class NearInPage {
public:
    NearInPage(const TextMatcher& near, const char32_t* text, std::size_t size)
        : near_(near), text_(text), size_(size) {}

    // Moves on to the occurrence of the search text at [j, end).
    void advance(std::size_t j, std::size_t end) {
        const std::size_t k = near_.size();
        while ((found_.size() == after_ || found_.back() < end) && scanned_ < size_) {
            if (near_.next(text_, scanned_, size_, state_))
                found_.push_back(scanned_ - k);
        }
        while (head_ < found_.size() && found_[head_] + k <= j)
            latestBefore_ = found_[head_++];
        after_ = std::max(after_, head_);
        while (after_ < found_.size() && found_[after_] < end)
            ++after_;
        if (head_ > 4096 && head_ * 2 > found_.size()) {
            found_.erase(found_.begin(), found_.begin() + static_cast<std::ptrdiff_t>(head_));
            after_ -= head_;
            head_ = 0;
        }
    }

    // Start of the latest occurrence that ends at or before j, or npos.
    std::size_t latestBefore() const { return latestBefore_; }

    // Start of the first occurrence at or after the end of the current one, or npos.
    std::size_t firstAfter() const { return after_ < found_.size() ? found_[after_] : npos; }

private:
    const TextMatcher& near_;
    const char32_t* text_;
    std::size_t size_;
    std::size_t scanned_ = 0;
    std::size_t state_ = 0;
    std::vector<std::size_t> found_; // starts, in order; those before head_ are done with
    std::size_t head_ = 0;
    std::size_t after_ = 0;
    std::size_t latestBefore_ = npos;
};

// The proximity condition of the plain rule. The before-window is cut from the text built so
// far, which holds earlier replacements; the after-window from the page, not yet examined.
// The built text is known as pieces of the page and of the replacement, so nothing is copied.
// While the before-window lies wholly in page text copied since the last replacement, the
// page's own occurrences answer; otherwise a matcher reads the built text, each character at
// most once and only inside a window. So a call costs time linear in page and output.
class Proximity {
public:
    Proximity(const TextMatcher& near, const PageText& page, std::size_t radius)
        : near_(near), page_(page.data()), pageSize_(page.size()), radius_(radius),
          inPage_(near, page.data(), page.size()) {}

    void appendPage(std::size_t from, std::size_t length) { append(page_ + from, length); }

    // The replacement of the occurrence ending at page position `resume`.
    void appendReplacement(const PageText& replacement, std::size_t resume) {
        append(replacement.data(), replacement.size());
        replacedEnd_ = size_;
        resume_ = resume;
    }

    // Whether the occurrence at page position j, of length m, qualifies; the built text
    // holds everything before it.
    bool qualifies(std::size_t j, std::size_t m) {
        const std::size_t k = near_.size();
        const std::size_t end = j + m;
        inPage_.advance(j, end);
        const std::size_t after = inPage_.firstAfter();
        if (after != npos && after + k <= std::min(pageSize_, end + radius_))
            return true;
        const std::size_t windowStart = size_ > radius_ ? size_ - radius_ : 0;
        if (windowStart >= replacedEnd_) {
            const std::size_t lowest = resume_ + (windowStart - replacedEnd_);
            const std::size_t before = inPage_.latestBefore();
            return before != npos && before >= lowest;
        }
        return builtHolds(windowStart);
    }

private:
    struct Piece {
        const char32_t* chars;
        std::size_t start; // position in the built text
        std::size_t length;
    };

    void append(const char32_t* chars, std::size_t length) {
        if (length == 0)
            return;
        size_ += length;
        if (!pieces_.empty()) {
            Piece& last = pieces_.back();
            if (last.chars + last.length == chars) {
                last.length += length;
                return;
            }
        }
        pieces_.push_back({chars, size_ - length, length});
    }

    bool builtHolds(std::size_t windowStart) {
        const std::size_t k = near_.size();
        if (fed_ < windowStart) {
            fed_ = windowStart;
            state_ = 0;
            latest_ = npos;
        }
        while (head_ < pieces_.size() && pieces_[head_].start + pieces_[head_].length <= fed_)
            ++head_;
        for (std::size_t i = head_; i < pieces_.size(); ++i) {
            const Piece& piece = pieces_[i];
            std::size_t pos = fed_ - piece.start;
            while (near_.next(piece.chars, pos, piece.length, state_))
                latest_ = piece.start + pos - k;
            fed_ = piece.start + piece.length;
        }
        if (head_ > 4096 && head_ * 2 > pieces_.size()) {
            pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        return latest_ != npos && latest_ >= windowStart;
    }

    const TextMatcher& near_;
    const char32_t* page_;
    std::size_t pageSize_;
    std::size_t radius_;
    NearInPage inPage_;
    std::size_t size_ = 0;        // of the built text
    std::size_t replacedEnd_ = 0; // built text position just after the last replacement
    std::size_t resume_ = 0;      // page position that follows it
    std::vector<Piece> pieces_;
    std::size_t head_ = 0; // pieces before it lie wholly before fed_
    std::size_t fed_ = 0;  // built text read by the matcher
    std::size_t state_ = 0;
    std::size_t latest_ = npos; // start of the latest occurrence read since the last reset
};

// The markup rule's view of a page: the characters that shape its parts, in page order.
// The rule is defined on a working text in which single characters stand in for " < ",
// " > ", " <= ", " >= " (in this order, each pass leftmost first) and then for "><". The page
// is never rewritten that way here: the protected sequences are found where they stand and
// reported as spans, so no character of the page can be mistaken for a stand-in and the
// output is the page itself with the replacements put in.
class MarkupScanner {
public:
    enum class Kind : std::uint8_t {
        Cut,      // a "<" that starts a tag part
        Close,    // a ">" outside protected sequences
        Operator, // a protected comparison operator, hidden from every search
        Touching, // a protected "><": one character in text parts, "><" in tag parts
    };
    struct Mark {
        std::size_t pos;
        std::size_t length;
        Kind kind;
    };

    explicit MarkupScanner(const PageText& page) : t_(page.data()), n_(page.size()) {}

    // Calls onMark for every mark, in page order.
    template <class OnMark> void scan(OnMark&& onMark) {
        BracketCursor brackets(t_, n_);
        for (std::size_t h; (h = brackets.next()) < n_;) {
            const std::optional<Candidate> candidate = candidateAt(h);
            // A sequence holds its own bracket and, for "><", the "<" after it, so a bracket
            // is plain unless it has a sequence or ends a pending "><".
            if (!chain_.empty() && (candidate ? candidate->start : h) >= chainEnd_)
                flushChain(onMark);
            if (candidate) {
                chain_.push_back(*candidate);
                chainEnd_ = std::max(chainEnd_, candidate->start + candidate->length);
            } else if (!chain_.empty()) {
                chainBrackets_.push_back(h); // the "<" of a pending "><"
            } else {
                onMark(Mark{h, 1, t_[h] == U'<' ? Kind::Cut : Kind::Close});
            }
        }
        if (!chain_.empty())
            flushChain(onMark);
    }

private:
    struct Candidate {
        std::size_t start;
        std::size_t length;
        int pass; // 0 " < ", 1 " > ", 2 " <= ", 3 " >= ", 4 "><"
        std::size_t bracket;
    };

    bool at(std::size_t i, char32_t c) const { return i < n_ && t_[i] == c; }

    // The protected sequence whose "<" or ">" is at h, as found in the unchanged page.
    std::optional<Candidate> candidateAt(std::size_t h) const {
        const bool close = t_[h] == U'>';
        const bool blankBefore = h > 0 && t_[h - 1] == U' ';
        if (blankBefore && at(h + 1, U' '))
            return Candidate{h - 1, 3, close ? 1 : 0, h};
        if (blankBefore && at(h + 1, U'=') && at(h + 2, U' '))
            return Candidate{h - 1, 4, close ? 3 : 2, h};
        if (close && at(h + 1, U'<'))
            return Candidate{h, 2, 4, h};
        return std::nullopt;
    }

    // Settles a chain of overlapping sequences, which no sequence outside it touches. Each
    // pass takes its sequences leftmost first, skipping those that overlap one it took or one
    // that an earlier pass took, exactly as on the rewritten text. Candidates are in page
    // order, so "overlaps one taken" also covers the pass's own left-to-right skip.
    template <class OnMark> void flushChain(OnMark& onMark) {
        const std::size_t origin = chain_.front().start;
        covered_.assign(chainEnd_ - origin, false);
        marks_.clear();
        for (int pass = 0; pass < 5; ++pass) {
            for (const Candidate& c : chain_) {
                if (c.pass != pass)
                    continue;
                const auto first = covered_.begin() + static_cast<std::ptrdiff_t>(c.start - origin);
                const auto last = first + static_cast<std::ptrdiff_t>(c.length);
                if (std::find(first, last, true) != last)
                    continue;
                std::fill(first, last, true);
                marks_.push_back({c.start, c.length, pass == 4 ? Kind::Touching : Kind::Operator});
            }
        }
        auto plain = [&](std::size_t b) {
            if (!covered_[b - origin])
                marks_.push_back({b, 1, t_[b] == U'<' ? Kind::Cut : Kind::Close});
        };
        for (const Candidate& c : chain_)
            plain(c.bracket);
        for (const std::size_t b : chainBrackets_)
            plain(b);
        std::sort(marks_.begin(), marks_.end(),
                  [](const Mark& a, const Mark& b) { return a.pos < b.pos; });
        for (const Mark& mark : marks_)
            onMark(mark);
        chain_.clear();
        chainBrackets_.clear();
        chainEnd_ = 0;
    }

    const char32_t* t_;
    std::size_t n_;
    std::vector<Candidate> chain_;
    std::vector<std::size_t> chainBrackets_;
    std::size_t chainEnd_ = 0;
    std::vector<bool> covered_;
    std::vector<Mark> marks_;
};

// Room for a page with its replacements: a longer replacement gets an eighth more, so that a
// big page is not copied again halfway through when the output outgrows the page's size.
std::size_t expectedOutput(std::size_t n, std::size_t searchSize, std::size_t replacementSize) {
    return replacementSize > searchSize ? n + n / 8 : n;
}

} // namespace

std::optional<PageText> replacePlainCopy(const PageText& text, const PageText& search,
                                         const PageText& replacement, bool ignoreCase, int radius,
                                         const PageText& nearText) {
    const std::size_t n = text.size();
    const std::size_t m = search.size();
    if (m == 0 || n < m)
        return std::nullopt;
    const char32_t* T = text.data();
    const TextMatcher matcher(search, ignoreCase);

    if (radius <= 0) {
        std::size_t j = matcher.find(T, 0, n);
        if (j == npos)
            return std::nullopt;
        PageText out;
        out.reserve(expectedOutput(n, m, replacement.size()));
        std::size_t q = 0;
        do {
            out.append(text, q, j - q);
            out.append(replacement);
            q = j + m;
            j = matcher.find(T, q, n);
        } while (j != npos);
        out.append(text, q);
        return out;
    }

    const std::size_t k = nearText.size();
    if (k > static_cast<std::size_t>(radius))
        return std::nullopt; // too long for either window
    std::optional<TextMatcher> near;
    std::optional<Proximity> proximity;
    if (k > 0) {
        near.emplace(nearText, ignoreCase);
        proximity.emplace(*near, text, static_cast<std::size_t>(radius));
    }

    // The built text equals text[0, q) until the first replacement, so it is only made then.
    PageText out;
    bool replaced = false;
    std::size_t q = 0; // text[q...] is the part not yet examined
    std::size_t pos = 0, state = 0;
    while (matcher.next(T, pos, n, state)) {
        const std::size_t j = pos - m;
        if (j < q)
            continue; // begins inside the last replaced occurrence
        if (proximity)
            proximity->appendPage(q, j - q);
        if (replaced)
            out.append(text, q, j - q);
        q = j;
        // An empty proximity text stands in every window that holds a character.
        const bool qualifies =
            proximity ? proximity->qualifies(j, m) : (replaced ? !out.empty() : j > 0) || j + m < n;
        if (qualifies) {
            if (!replaced) {
                out.reserve(expectedOutput(n, m, replacement.size()));
                out.assign(text, 0, j);
                replaced = true;
            }
            out.append(replacement);
            if (proximity)
                proximity->appendReplacement(replacement, j + m);
            q = j + m;
            state = 0; // later occurrences must begin at q or after
        } else {
            // Step one character on; the matcher's state still finds occurrences that overlap.
            if (proximity)
                proximity->appendPage(j, 1);
            if (replaced)
                out += text[j];
            q = j + 1;
        }
    }
    if (!replaced)
        return std::nullopt;
    out.append(text, q);
    return out;
}

void ReplacePlain(PageText& text, const PageText& search, const PageText& replacement,
                  bool ignoreCase, int radius, const PageText& nearText) {
    if (auto result = replacePlainCopy(text, search, replacement, ignoreCase, radius, nearText))
        text = std::move(*result);
}

std::optional<PageText> replaceTagsOrTextCopy(const PageText& page, const PageText& search,
                                              const PageText& replacement, int mode,
                                              int compareMode) {
    if (page.empty() || search.empty() || (mode != 0 && mode != 1))
        return std::nullopt;
    const char32_t* T = page.data();
    const std::size_t n = page.size();
    const TextMatcher matcher(search, compareMode != 0);
    const std::size_t m = matcher.size();
    const bool searchTags = mode == 1;

    PageText out;
    bool replaced = false;
    std::size_t copied = 0; // page[0, copied) is in out
    // Occurrences never span two parts nor take in a protected sequence, so every stretch
    // between them is searched on its own.
    auto replaceIn = [&](std::size_t from, std::size_t to) {
        if (to - from < m)
            return;
        for (std::size_t j; (j = matcher.find(T, from, to)) != npos; from = j + m) {
            if (!replaced) {
                out.reserve(expectedOutput(n, m, replacement.size()));
                replaced = true;
            }
            out.append(T + copied, j - copied);
            out.append(replacement);
            copied = j + m;
        }
    };

    using Kind = MarkupScanner::Kind;
    bool inTag = true; // the text before the first "<" begins as a tag part
    std::size_t stretch = 0;
    MarkupScanner(page).scan([&](const MarkupScanner::Mark& mark) {
        switch (mark.kind) {
        case Kind::Cut:
            if (inTag == searchTags)
                replaceIn(stretch, mark.pos);
            stretch = mark.pos;
            inTag = true;
            break;
        case Kind::Close:
            if (inTag) {
                if (searchTags)
                    replaceIn(stretch, mark.pos + 1);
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
                replaceIn(stretch, mark.pos);
            stretch = mark.pos + mark.length;
            break;
        }
    });
    if (inTag == searchTags)
        replaceIn(stretch, n);
    if (!replaced)
        return std::nullopt;
    out.append(T + copied, n - copied);
    return out;
}

PageText ReplaceTagsOrText(const PageText& page, const PageText& search,
                           const PageText& replacement, int mode, int compareMode) {
    if (auto result = replaceTagsOrTextCopy(page, search, replacement, mode, compareMode))
        return std::move(*result);
    return page;
}

} // namespace korvalin
