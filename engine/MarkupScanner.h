#pragma once

#include "Simd.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvalin {

// Walks through the '<' and '>' of a text in order, a block at a time.
template <class Unit> class BracketCursor {
public:
    // Over t[from, to).
    BracketCursor(const Unit* t, std::size_t from, std::size_t to)
        : t_(t), size_(to), block_(from), base_(from), vector_(simdLevel() != SimdLevel::Plain) {}

    // Position of the next '<' or '>', or `to`.
    std::size_t next() {
        while (bits_ == 0) {
            if (block_ >= size_)
                return size_;
            bits_ = blockBits(block_);
            base_ = block_;
            block_ += kBlock;
        }
        const std::size_t pos = base_ + static_cast<std::size_t>(std::countr_zero(bits_));
        bits_ &= bits_ - 1;
        return pos;
    }

private:
    static constexpr std::size_t kBlock = sizeof(Unit) == 1 ? 64 : 16;

    // One bit per unit of t[at, at + kBlock) that is '<' (0x3C) or '>' (0x3E): the only
    // values that give '>' when bit 1 is set.
    std::uint64_t blockBits(std::size_t at) const {
#if defined(__SSE2__)
        if (vector_ && at + kBlock <= size_) {
            constexpr std::size_t lanes = 16 / sizeof(Unit);
            std::uint64_t bits = 0;
            for (std::size_t i = 0; i < kBlock; i += lanes)
                bits |= std::uint64_t(vectorBits(t_ + at + i)) << i;
            return bits;
        }
#endif
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < kBlock && at + i < size_; ++i) {
            if ((t_[at + i] | 2) == '>')
                bits |= std::uint64_t(1) << i;
        }
        return bits;
    }

#if defined(__SSE2__)
    // The same for the 16 bytes at p.
    static std::uint32_t vectorBits(const Unit* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if constexpr (sizeof(Unit) == 1) {
            const __m128i hit =
                _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
            return static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
        } else {
            const __m128i hit =
                _mm_cmpeq_epi32(_mm_or_si128(v, _mm_set1_epi32(2)), _mm_set1_epi32('>'));
            return static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(hit)));
        }
    }
#endif

    const Unit* t_;
    std::size_t size_;
    std::size_t block_ = 0; // next block to load
    std::size_t base_ = 0;  // start of the block bits_ belongs to
    std::uint64_t bits_ = 0;
    bool vector_; // 16 bytes at a time (Simd.h)
};

// The markup rule's view of a page: the characters that shape its parts, in page order.
// The rule is defined on a working text in which single characters stand in for " < ",
// " > ", " <= ", " >= " (in this order, each pass leftmost first) and then for "><". The page
// is never rewritten that way here: the protected sequences are found where they stand and
// reported as spans, so no character of the page can be mistaken for a stand-in and the
// output is the page itself with the replacements put in.
//
// Whether a sequence is taken depends only on sequences that overlap it, and those of the
// earlier passes on their own neighbours, so a decision needs at most a dozen characters
// beyond the sequence. The scanner keeps the sequences of that stretch and settles them as it
// goes: one left-to-right sweep, with memory bounded whatever the page (a chain of overlapping
// operators of any length included).
template <class Unit> class MarkupScanner {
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

    // Reports the marks among t[from, to), where t holds the page from from - 1 on and, unless
    // the page ends at `to` (last), two units beyond `to`. Calls onMark for every mark that is
    // settled, in page order, and stops early when onMark returns false; returns whether it
    // went through. Sequences near `to` stay pending until the next call.
    template <class OnMark>
    bool scan(const Unit* t, std::size_t from, std::size_t to, bool last, OnMark&& onMark) {
        BracketCursor<Unit> brackets(t, from, to);
        for (std::size_t h; (h = brackets.next()) < to;) {
            const Item item = itemAt(t, h, to, last);
            if (head_ == items_.size() && item.pass < 0) {
                // Nothing pending: a plain bracket is a mark at once.
                if (h >= coveredUntil_ && !onMark(plainMark(item)))
                    return false;
                continue;
            }
            items_.push_back(item);
            if (item.pass >= 0)
                ++undecided_[item.pass];
            settle(h);
            if (!emit(onMark))
                return false;
        }
        // A sequence found later begins at to - 1 or after.
        settle(last ? kEnd : to - 1);
        return emit(onMark);
    }

    // No mark reported later lies before this position.
    std::size_t settledUpTo(std::size_t to) const {
        return head_ < items_.size() ? items_[head_].start : to - 1;
    }

private:
    static constexpr std::size_t kEnd = std::size_t(-1);
    static constexpr int kPasses = 5; // 0 " < ", 1 " > ", 2 " <= ", 3 " >= ", 4 "><"
    enum State : std::uint8_t { Undecided, Taken, Dropped };

    // A bracket, with the protected sequence it belongs to if any.
    struct Item {
        std::size_t bracket;
        std::size_t start; // of the sequence
        std::uint8_t length;
        std::int8_t pass; // -1: no sequence
        std::uint8_t state;
        bool close; // the bracket is ">"
        std::size_t end() const { return start + length; }
    };

    static Mark plainMark(const Item& item) {
        return {item.bracket, 1, item.close ? Kind::Close : Kind::Cut};
    }

    // The protected sequence whose "<" or ">" is at h, as found in the unchanged page. A
    // sequence holds its own bracket and, for "><", the "<" after it.
    static Item itemAt(const Unit* t, std::size_t h, std::size_t to, bool last) {
        const std::size_t end = last ? to : to + 2;
        auto at = [&](std::size_t i, Unit c) { return i < end && t[i] == c; };
        const bool close = t[h] == '>';
        const bool blankBefore = h > 0 && t[h - 1] == ' ';
        if (blankBefore && at(h + 1, ' '))
            return {h, h - 1, 3, std::int8_t(close ? 1 : 0), Undecided, close};
        if (blankBefore && at(h + 1, '=') && at(h + 2, ' '))
            return {h, h - 1, 4, std::int8_t(close ? 3 : 2), Undecided, close};
        if (close && at(h + 1, '<'))
            return {h, h, 2, 4, Undecided, close};
        return {h, h, 1, -1, Undecided, close};
    }

    // Decides every sequence that can be decided once the brackets up to `frontier` are known.
    // Each pass takes its sequences leftmost first, skipping those that overlap one it took or
    // one that an earlier pass took, exactly as on the rewritten text. A sequence waits until
    // no unknown sequence (starting at frontier or later) and no undecided one of an earlier
    // pass can overlap it.
    void settle(std::size_t frontier) {
        std::size_t blocked = kEnd; // start of the first undecided sequence of an earlier pass
        for (int pass = 0; pass < kPasses; ++pass) {
            if (undecided_[pass] == 0) {
                cursor_[pass] = items_.size();
                continue;
            }
            std::size_t i = cursor_[pass];
            for (; i < items_.size(); ++i) {
                Item& item = items_[i];
                if (item.pass != pass)
                    continue;
                if (item.end() > frontier || item.end() > blocked)
                    break;
                const bool take =
                    item.start >= lastEnd_[pass] && (pass == 0 || !overlapsEarlierPass(i));
                item.state = take ? Taken : Dropped;
                --undecided_[pass];
                if (take)
                    lastEnd_[pass] = item.end();
            }
            cursor_[pass] = i;
            if (i < items_.size())
                blocked = std::min(blocked, items_[i].start);
        }
    }

    // Whether a sequence taken by an earlier pass overlaps items_[i]. Overlapping sequences
    // start at most three characters apart, and every bracket has its own item.
    bool overlapsEarlierPass(std::size_t i) const {
        const Item& item = items_[i];
        for (std::size_t k = i; k-- > 0 && items_[k].start + 4 > item.start;) {
            const Item& other = items_[k];
            if (other.pass >= 0 && other.pass < item.pass && other.state == Taken &&
                other.end() > item.start)
                return true;
        }
        for (std::size_t k = i + 1; k < items_.size() && items_[k].start < item.end(); ++k) {
            const Item& other = items_[k];
            if (other.pass >= 0 && other.pass < item.pass && other.state == Taken)
                return true;
        }
        return false;
    }

    // Reports the settled items at the front, in page order. A bracket is plain unless a taken
    // sequence holds it: its own, or the "><" just before it.
    template <class OnMark> bool emit(OnMark& onMark) {
        while (head_ < items_.size()) {
            const Item& item = items_[head_];
            if (item.pass >= 0 && item.state == Undecided)
                break;
            ++head_;
            if (item.state == Taken) {
                coveredUntil_ = std::max(coveredUntil_, item.end());
                if (!onMark(Mark{item.start, item.length,
                                 item.pass == 4 ? Kind::Touching : Kind::Operator}))
                    return false;
            } else if (item.bracket >= coveredUntil_ && !onMark(plainMark(item))) {
                return false;
            }
        }
        // Keep a few reported items for the look back of overlapsEarlierPass.
        if (head_ > 4096 && head_ * 2 > items_.size()) {
            const std::size_t drop = head_ - 8;
            items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(drop));
            head_ -= drop;
            for (std::size_t& cursor : cursor_)
                cursor -= std::min(cursor, drop);
        }
        return true;
    }

    std::vector<Item> items_; // those from head_ on are not reported yet
    std::size_t head_ = 0;
    std::size_t cursor_[kPasses] = {};  // per pass: items before it are decided or of other passes
    std::size_t lastEnd_[kPasses] = {}; // per pass: end of the sequence it took last
    std::size_t coveredUntil_ = 0;      // end of the last taken sequence reported
    std::size_t undecided_[kPasses] = {}; // per pass
};

} // namespace korvalin
