#include "ReplaceRules.h"

#include "PageCodec.h"
#include "TextMatcher.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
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
        out.reserve(n);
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
                out.reserve(n);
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

} // namespace korvalin
