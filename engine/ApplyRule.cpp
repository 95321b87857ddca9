#include "ApplyRule.h"

#include "LineEnding.h"
#include "MarkupRule.h"
#include "PageCodec.h"
#include "PageEncoding.h"
#include "PageSource.h"
#include "PageWindow.h"
#include "PlainRule.h"
#include "RuleParts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>

namespace korvalin {

namespace {

// The rule's output as bytes: unchanged stretches of the page and the encoded replacement, in
// chunks to the sink. Nothing happens before the first replacement that changes bytes; from
// then on long stretches go to the sink straight from the page and short ones are gathered
// with the replacements, so that a dense page does not cost a write per occurrence. Page text
// that has left the window by then is copied from the source.
class ByteWriter {
public:
    ByteWriter(const StreamedPage& page, PageSource& source, std::string_view replacement,
               const std::optional<FileError>& replacementError, OutputSink* sink,
               ReplacementListener* listener, OccurrenceFilter* filter)
        : page_(page), source_(source), replacement_(replacement),
          replacementError_(replacementError), sink_(sink), listener_(listener), filter_(filter) {
        // Short copies read the replacement in whole blocks.
        if (replacement_.size() <= kShortCopy) {
            std::memcpy(paddedReplacement_.data(), replacement_.data(), replacement_.size());
            replacement_ = std::string_view(paddedReplacement_.data(), replacement_.size());
        }
    }

    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    // An occurrence the rule takes; one the filter leaves is heard of, and nothing else. Inlined
    // into the rules' loops, as it runs at a dense page's every occurrence.
    [[gnu::always_inline]] bool replace(std::size_t at, std::size_t length, OccurrenceForm form) {
        const std::size_t index = occurrences_++;
        const bool replacing = !filter_ || chosen({index, at, length, form});
        if (replacing && !changed_ && !decideChange(at, length))
            return false;
        if (listener_)
            tell({index, at, length, form}, replacing);
        if (!replacing)
            return true;
        ++replacements_;
        if (!changed_ || !sink_)
            return true;
        if (gather(&at, 1, length) == 0 && !copyWithReplacement(at))
            return false;
        copied_ = at + length;
        return true;
    }

    // Occurrences of one length that a search took apart (TextMatcher::findApart), a batch at a
    // time: the same as replace() for each, but where the page has changed and nobody listens or
    // chooses, they are gathered in one loop.
    bool replaceApart(const std::size_t* starts, std::size_t count, std::size_t length) {
        for (std::size_t i = 0; i < count;) {
            if (changed_ && sink_ && !filter_ && !listener_) {
                const std::size_t taken = gather(starts + i, count - i, length);
                occurrences_ += taken;
                replacements_ += taken;
                if ((i += taken) == count)
                    break;
            }
            if (!replace(starts[i++], length, OccurrenceForm::Plain))
                return false;
        }
        return true;
    }

    // The window is about to drop what lies before `from`.
    bool keep(std::size_t from) { return !changed_ || !sink_ || copyTo(from); }

    // The rest of the page, once the rule is through.
    bool finish() { return !changed_ || !sink_ || (copyTo(page_.end) && flush()); }

    bool changed() const { return changed_; }
    std::size_t replacements() const { return replacements_; }
    std::size_t occurrences() const { return occurrences_; }
    const std::optional<FileError>& error() const { return error_; }

private:
    static constexpr std::size_t kDirect =
        64 * 1024; // stretches at least this long skip the buffer
    // Copies this short go in blocks of 32 bytes that may reach beyond their end: the buffer has
    // room for that, the page is read there only inside its window, and the replacement is kept
    // padded.
    static constexpr std::size_t kBlock = 32;
    static constexpr std::size_t kShortCopy = 64;

    // The filter and the listener are out of line, and take the occurrence by value: where there
    // are none, the rules' loops hold all that an occurrence costs.
    [[gnu::noinline]] bool chosen(Occurrence found) { return filter_->replaces(found); }
    [[gnu::noinline]] void tell(Occurrence found, bool replacing) {
        listener_->occurrence(found, replacing);
    }

    // At the first replacement: whether it changes the page. False when the page cannot take it.
    [[gnu::noinline]] bool decideChange(std::size_t at, std::size_t length) {
        if (replacementError_) {
            error_ = replacementError_;
            return false;
        }
        changed_ = length != replacement_.size() ||
                   std::memcmp(page_.t + at, replacement_.data(), length) != 0;
        return true;
    }

    // At least one block, even for nothing: that is where most stretches end.
    static void copyShort(char* to, const char* from, std::size_t length) {
        std::size_t at = 0;
        do {
            std::memcpy(to + at, from + at, kBlock);
            at += kBlock;
        } while (at < length);
    }

    // The stretches of the page before occurrences of `length` at `starts`, each with the
    // replacement, into the buffer at once while the stretches are short and still in the window
    // and all fits (at a dense page's every occurrence). Returns how many it took; copied_ moves
    // on behind them. What the copies read is held in locals: as far as the compiler knows, they
    // could write anywhere.
    [[gnu::always_inline]] std::size_t gather(const std::size_t* starts, std::size_t count,
                                              std::size_t length) {
        const unsigned char* const t = page_.t;
        const std::size_t end = page_.end;
        const char* const replacement = replacement_.data();
        const std::size_t size = replacement_.size();
        char* const buffer = buffer_.get();
        const std::size_t capacity = capacity_;
        std::size_t used = used_, copied = copied_, taken = 0;
        if (copied < page_.begin)
            return 0;
        for (; taken < count; ++taken) {
            const std::size_t at = starts[taken];
            const std::size_t stretch = at - copied;
            if (stretch > kShortCopy || at + kBlock > end || capacity - used <= stretch + size)
                break;
            char* to = buffer + used;
            copyShort(to, reinterpret_cast<const char*>(t + copied), stretch);
            to += stretch;
            if (size <= kShortCopy)
                copyShort(to, replacement, size);
            else
                std::memcpy(to, replacement, size);
            used += stretch + size;
            copied = at + length;
        }
        used_ = used;
        copied_ = copied;
        return taken;
    }

    // What gather() leaves: kept out of line, so that the rules' loops hold the rest.
    [[gnu::noinline]] bool copyWithReplacement(std::size_t at) {
        return copyTo(at) && put(replacement_);
    }

    // The page from copied_ up to `to`.
    bool copyTo(std::size_t to) {
        while (copied_ < std::min(to, page_.begin)) {
            if (!buffer_)
                allocate();
            const std::size_t length = std::min(page_.begin - copied_, capacity_ - used_);
            if ((error_ = source_.copy(copied_, buffer_.get() + used_, length)))
                return false;
            used_ += length;
            copied_ += length;
            if (used_ == capacity_ && !flush())
                return false;
        }
        if (copied_ >= to)
            return true;
        const std::string_view stretch(reinterpret_cast<const char*>(page_.t + copied_),
                                       to - copied_);
        copied_ = to;
        if (stretch.size() < kDirect)
            return put(stretch);
        if (!flush())
            return false;
        for (std::size_t at = 0; at < stretch.size(); at += kOutputChunk) {
            if (!write(stretch.substr(at, kOutputChunk)))
                return false;
        }
        return true;
    }

    // No larger than the page needs: a small page's buffer comes from the heap that the
    // files before it used, a fresh large block would cost its first touch every time.
    void allocate() {
        const std::uint64_t page = source_.size();
        capacity_ = static_cast<std::size_t>(
            std::min<std::uint64_t>(kOutputChunk, page + page / 8 + replacement_.size() + 64));
        buffer_ = std::make_unique_for_overwrite<char[]>(capacity_ + kBlock);
    }

    bool put(std::string_view bytes) {
        if (!buffer_)
            allocate();
        while (!bytes.empty()) {
            const std::size_t room = std::min(bytes.size(), capacity_ - used_);
            std::memcpy(buffer_.get() + used_, bytes.data(), room);
            used_ += room;
            bytes.remove_prefix(room);
            if (used_ == capacity_ && !flush())
                return false;
        }
        return true;
    }

    bool flush() {
        if (used_ == 0)
            return true;
        const std::size_t used = used_;
        used_ = 0;
        return write(std::string_view(buffer_.get(), used));
    }

    bool write(std::string_view bytes) {
        if (sink_->write(bytes))
            return true;
        error_ = sink_->failure();
        return false;
    }

    const StreamedPage& page_;
    PageSource& source_;
    std::string_view replacement_;
    const std::optional<FileError>& replacementError_;
    OutputSink* sink_;
    ReplacementListener* listener_;
    OccurrenceFilter* filter_;
    bool changed_ = false;
    std::size_t replacements_ = 0;
    std::size_t occurrences_ = 0;
    std::size_t copied_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::optional<FileError> error_;
    std::array<char, kShortCopy> paddedReplacement_{};
};

// What the rule's walk hands on besides the page.
struct Targets {
    OutputSink* sink;
    ReplacementListener* listener;
    OccurrenceFilter* filter;
};

template <class Src, class Matcher>
RuleOutcome applyWith(PageSource& source, const RuleSettings& settings, const RuleParts<Src>& parts,
                      const Matcher& matcher, const Targets& targets) {
    RuleOutcome outcome;
    const rules::Reach reach = parts.reachOf(matcher);
    // Most pages do not hold the search text at all: then there is nothing to cut. (Read as a
    // visitor reads it, a run of white space may differ in the parts from the page as a whole.)
    if (!parts.plain && std::is_same_v<Matcher, TextMatcher<Src>>) {
        StreamedPage first(source, windowSize(source, reach));
        const bool found = first.slide(0) && rules::occurs(first, parts.search);
        if (first.error()) {
            outcome.error = first.error();
            return outcome;
        }
        if (!found)
            return outcome;
    }

    StreamedPage page(source, windowSize(source, reach));
    ByteWriter out(page, source, parts.replacementBytes, parts.replacementError, targets.sink,
                   targets.listener, targets.filter);
    bool through = page.slide(0);
    if (through) {
        through = parts.plain
                      ? rules::plainRule(page, parts.plainTexts(matcher), out)
                      : rules::markupRule(page, matcher, settings.mode == ReplaceMode::Html, out);
        through = through && out.finish();
    }
    if (!through) {
        outcome.error = page.error() ? page.error() : out.error();
        return outcome;
    }
    outcome.changed = out.changed();
    outcome.replacements = out.replacements();
    outcome.occurrences = out.occurrences();
    return outcome;
}

template <class Src>
RuleOutcome applyTo(PageSource& source, const RuleSettings& settings, const RuleParts<Src>& parts,
                    const Targets& targets) {
    if (parts.reading)
        return applyWith(source, settings, parts, *parts.reading, targets);
    return applyWith(source, settings, parts, parts.search, targets);
}

} // namespace

RuleOutcome applyRule(PageSource& source, const PreparedRule& rule, OutputSink* sink,
                      ReplacementListener* listener, OccurrenceFilter* filter) {
    try {
        const Targets targets{sink, listener, filter};
        RuleOutcome outcome;
        const PageStart start = startOn(source, rule);
        if ((outcome.error = start.error) || !start.searched)
            return outcome;
        const RuleSettings& settings = rule.settings();
        const LineEnding ending = start.ending;

        using source::Windows1252;
        if (rule.sameInEveryEncoding())
            return applyTo(source, settings, rule.parts<Windows1252>(ending), targets);
        // UTF-8 needs the widest window: the passes that tell the encoding read through it, so
        // that a page too large for it fails at once, not after a pass over all of it.
        const RuleParts<source::Utf8>& utf8 = rule.parts<source::Utf8>(ending);
        EncodingFinding finding;
        if ((outcome.error = findEncoding(source, finding, windowSize(source, utf8.reach()))))
            return outcome;
        if (finding.encoding == PageEncoding::Windows1252)
            outcome = applyTo(source, settings, rule.parts<Windows1252>(ending), targets);
        else if (finding.strayBytes == 0)
            outcome = applyTo(source, settings, utf8, targets);
        else
            outcome =
                applyTo(source, settings, rule.parts<source::Utf8WithStrays>(ending), targets);
        outcome.encoding = finding.encoding;
        outcome.strayBytes = finding.strayBytes;
        return outcome;
    } catch (const std::bad_alloc&) {
        RuleOutcome outcome;
        outcome.error = outOfMemory();
        return outcome;
    }
}

RuleOutcome applyRule(std::string_view fileBytes, const PreparedRule& rule, OutputSink* sink,
                      ReplacementListener* listener, OccurrenceFilter* filter) {
    MemoryPageSource source(fileBytes);
    return applyRule(source, rule, sink, listener, filter);
}

RuleOutcome applyRule(PageSource& page, const RuleSettings& settings, OutputSink* sink,
                      ReplacementListener* listener) {
    try {
        return applyRule(page, PreparedRule(settings), sink, listener);
    } catch (const std::bad_alloc&) {
        RuleOutcome outcome;
        outcome.error = outOfMemory();
        return outcome;
    }
}

RuleOutcome applyRule(std::string_view fileBytes, const RuleSettings& settings, OutputSink* sink,
                      ReplacementListener* listener) {
    MemoryPageSource source(fileBytes);
    return applyRule(source, settings, sink, listener);
}

} // namespace korvalin
