#include "ApplyRule.h"

#include "LineEnding.h"
#include "MarkupRule.h"
#include "PageCodec.h"
#include "PageEncoding.h"
#include "PageSource.h"
#include "PageWindow.h"
#include "PlainRule.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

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
               ReplacementListener* listener)
        : page_(page), source_(source), replacement_(replacement),
          replacementError_(replacementError), sink_(sink), listener_(listener) {}

    bool replace(std::size_t at, std::size_t length) {
        if (!changed_) {
            if (replacementError_) {
                error_ = replacementError_;
                return false;
            }
            changed_ = length != replacement_.size() ||
                       std::memcmp(page_.t + at, replacement_.data(), length) != 0;
        }
        ++replacements_;
        if (listener_)
            listener_->replaced(at, length);
        if (!changed_ || !sink_)
            return true;
        if (!copyTo(at) || !put(replacement_))
            return false;
        copied_ = at + length;
        return true;
    }

    // The window is about to drop what lies before `from`.
    bool keep(std::size_t from) { return !changed_ || !sink_ || copyTo(from); }

    // The rest of the page, once the rule is through.
    bool finish() { return !changed_ || !sink_ || (copyTo(page_.end) && flush()); }

    bool changed() const { return changed_; }
    std::size_t replacements() const { return replacements_; }
    const std::optional<FileError>& error() const { return error_; }

private:
    static constexpr std::size_t kDirect =
        64 * 1024; // stretches at least this long skip the buffer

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
        buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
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
    bool changed_ = false;
    std::size_t replacements_ = 0;
    std::size_t copied_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::optional<FileError> error_;
};

// Whether the rule gives the same bytes whatever the file's encoding: the typed texts are ASCII,
// no character counting is needed, and with case ignored the letters have no case partners
// beyond ASCII in either encoding (as K has the Kelvin sign in Unicode). Then the file need
// not be read through once more to tell UTF-8 from Windows-1252.
bool sameInEveryEncoding(const RuleSettings& settings, const PageText& search,
                         const PageText& replacement, const PageText& nearText) {
    const bool proximity =
        settings.mode == ReplaceMode::TextAndHtml && settings.radius > 0 && !nearText.empty();
    if (proximity)
        return false;
    for (const PageText* text : {&search, &replacement}) {
        for (const char32_t c : *text) {
            if (c >= 0x80)
                return false;
        }
    }
    if (settings.caseRule == CaseRule::IgnoreCase) {
        std::vector<std::basic_string<unsigned char>> forms;
        for (const char32_t c : search) {
            forms.clear();
            source::Utf8::variants(foldCase(c), forms);
            source::Windows1252::variants(foldCase(c), forms);
            for (const auto& form : forms) {
                if (form.size() != 1 || form[0] >= 0x80)
                    return false;
            }
        }
    }
    return true;
}

// The typed texts' matchers for a page of source Src.
template <class Src> struct Matchers {
    Matchers(const RuleSettings& settings, const PageText& searchText, const PageText& nearText)
        : search(searchText, settings.caseRule), plain(settings.mode == ReplaceMode::TextAndHtml),
          radius(plain && settings.radius > 0 ? static_cast<std::size_t>(settings.radius) : 0) {
        if (radius > 0 && !nearText.empty())
            near.emplace(nearText, settings.caseRule);
    }

    const TextMatcher<Src>* nearOrNull() const { return near ? &*near : nullptr; }

    // How far the rule reads around its position.
    rules::Reach reach() const {
        if (!plain)
            return {8, search.maxUnits() + 8};
        return rules::plainReach(
            rules::PlainTexts<Src>{search, nullptr, 0, 0, nearOrNull(), radius});
    }

    TextMatcher<Src> search;
    std::optional<TextMatcher<Src>> near;
    bool plain;
    std::size_t radius;
};

template <class Src>
RuleOutcome applyTo(PageSource& source, PageEncoding encoding, const RuleSettings& settings,
                    const Matchers<Src>& matchers, const PageText& replacement, OutputSink* sink,
                    ReplacementListener* listener) {
    using Unit = typename Src::Unit;
    std::string replacementBytes;
    std::optional<FileError> replacementError = encodePage(replacement, encoding, replacementBytes);
    if (replacementError)
        replacementBytes.clear();
    const TextMatcher<Src>& matcher = matchers.search;

    RuleOutcome outcome;
    const rules::Reach reach = matchers.reach();
    std::optional<rules::PlainTexts<Src>> texts;
    if (settings.mode == ReplaceMode::TextAndHtml) {
        texts.emplace(rules::PlainTexts<Src>{
            matcher, reinterpret_cast<const Unit*>(replacementBytes.data()),
            replacementBytes.size(), replacement.size(), matchers.nearOrNull(), matchers.radius});
    } else {
        // Most pages do not hold the search text at all: then there is nothing to cut.
        StreamedPage first(source, windowSize(source, reach));
        const bool found = first.slide(0) && rules::occurs(first, matcher);
        if (first.error()) {
            outcome.error = first.error();
            return outcome;
        }
        if (!found)
            return outcome;
    }

    StreamedPage page(source, windowSize(source, reach));
    ByteWriter out(page, source, replacementBytes, replacementError, sink, listener);
    bool through = page.slide(0);
    if (through) {
        through = texts ? rules::plainRule(page, *texts, out)
                        : rules::markupRule(page, matcher, settings.mode == ReplaceMode::Html, out);
        through = through && out.finish();
    }
    if (!through) {
        outcome.error = page.error() ? page.error() : out.error();
        return outcome;
    }
    outcome.changed = out.changed();
    outcome.replacements = out.replacements();
    return outcome;
}

} // namespace

RuleOutcome applyRule(PageSource& source, const RuleSettings& settings, OutputSink* sink,
                      ReplacementListener* listener) {
    try {
        RuleOutcome outcome;
        // A page in UTF-16 or UTF-32 is a failure in any case.
        if ((outcome.error = refusedEncoding(source)))
            return outcome;
        if (!isKnown(settings.mode) || settings.search.empty() || source.size() == 0)
            return outcome;
        // The file's line ending matters only to texts typed with line breaks.
        LineEnding ending = LineEnding::Lf;
        const bool lineBreakTyped = std::ranges::any_of(
            std::initializer_list<const PageText*>{&settings.search, &settings.replacement,
                                                   &settings.nearText},
            [](const PageText* text) { return text->find_first_of(U"\r\n") != PageText::npos; });
        if (lineBreakTyped && (outcome.error = findLineEnding(source, ending)))
            return outcome;
        const PageText search = adaptLineBreaks(settings.search, ending);
        const PageText replacement = adaptLineBreaks(settings.replacement, ending);
        const PageText nearText = adaptLineBreaks(settings.nearText, ending);

        using source::Windows1252;
        if (sameInEveryEncoding(settings, search, replacement, nearText))
            return applyTo(source, PageEncoding::Windows1252, settings,
                           Matchers<Windows1252>(settings, search, nearText), replacement, sink,
                           listener);
        // UTF-8 needs the widest window: the passes that tell the encoding read through it, so
        // that a page too large for it fails at once, not after a pass over all of it.
        const Matchers<source::Utf8> utf8(settings, search, nearText);
        EncodingFinding finding;
        if ((outcome.error = findEncoding(source, finding, windowSize(source, utf8.reach()))))
            return outcome;
        if (finding.encoding == PageEncoding::Windows1252)
            outcome = applyTo(source, finding.encoding, settings,
                              Matchers<Windows1252>(settings, search, nearText), replacement, sink,
                              listener);
        else if (finding.strayBytes == 0)
            outcome =
                applyTo(source, finding.encoding, settings, utf8, replacement, sink, listener);
        else
            outcome = applyTo(source, finding.encoding, settings,
                              Matchers<source::Utf8WithStrays>(settings, search, nearText),
                              replacement, sink, listener);
        outcome.encoding = finding.encoding;
        outcome.strayBytes = finding.strayBytes;
        return outcome;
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
