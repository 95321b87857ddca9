/*
 * Applies one rule to a file's bytes. It refuses files marked as UTF-16 or UTF-32 and skips an
 * unknown mode, an empty search text or an empty file. It adapts the typed texts' line breaks to
 * the file's first line ending, picks the byte source from the detected encoding, and hands the
 * page to the plain or markup rule. Those rules report each occurrence to a ByteWriter, which
 * counts it, tells the listener and, from the first replacement that changes bytes, streams page
 * stretches and encoded replacements to the sink. A bad_alloc anywhere becomes the outcome's
 * error.
 */
#include "RuleRequest.h"

#include "PageCodec.h"
#include "RuleCore.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace korvalin {

// The first CR or LF decides: "a\r\nb\n" gives CrLf, "a\rb" gives Cr, and "a\nb" or a file without
// breaks gives Lf. A CR as the last byte gives Cr.
LineEnding detectLineEnding(std::string_view fileBytes) {
    const std::size_t i = fileBytes.find_first_of("\r\n");
    if (i == std::string_view::npos || fileBytes[i] == '\n')
        return LineEnding::Lf;
    if (i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n')
        return LineEnding::CrLf;
    return LineEnding::Cr;
}

PageText adaptLineBreaks(const PageText& typed, LineEnding ending) {
    const std::u32string_view lineBreak = ending == LineEnding::CrLf ? U"\r\n"
                                          : ending == LineEnding::Cr ? U"\r"
                                                                     : U"\n";
    PageText adapted;
    adapted.reserve(typed.size());
    // A CR LF pair counts as one break, so "x\r\ny" with Cr becomes "x\ry". Lone breaks each count
    // on their own, so "\n\r" becomes two breaks.
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char32_t c = typed[i];
        if (c == U'\r' || c == U'\n') {
            adapted.append(lineBreak);
            if (c == U'\r' && i + 1 < typed.size() && typed[i + 1] == U'\n')
                ++i;
        } else {
            adapted += c;
        }
    }
    return adapted;
}

// A file with none of these marks yields nullopt and is later read as UTF-8 or Windows-1252.
std::optional<FileError> unsupportedEncoding(std::string_view fileBytes) {
    using namespace std::string_view_literals;
    // UTF-32 first: its little-endian mark begins like UTF-16's.
    const struct {
        std::string_view mark;
        const char* name;
    } marks[] = {
        {"\xFF\xFE\0\0"sv, "UTF-32-kodiert (Little Endian)"},
        {"\0\0\xFE\xFF"sv, "UTF-32-kodiert (Big Endian)"},
        {"\xFF\xFE"sv, "UTF-16-kodiert (Little Endian)"},
        {"\xFE\xFF"sv, "UTF-16-kodiert (Big Endian)"},
    };
    for (const auto& mark : marks) {
        // substr clamps at the file's end, so a file shorter than a mark never matches it.
        if (fileBytes.substr(0, mark.mark.size()) == mark.mark)
            return FileError{std::string("Die Datei ist ") + mark.name +
                                 "; Korvalin bearbeitet nur UTF-8- und Windows-1252-Dateien",
                             kUnsupportedEncodingError};
    }
    return std::nullopt;
}

namespace {

// The rule's output as bytes: unchanged stretches of the page and the encoded replacement, in
// chunks to the sink. Nothing happens before the first replacement that changes bytes; from
// then on long stretches go to the sink straight from the page and short ones are gathered
// with the replacements, so that a dense page does not cost a write per occurrence.
class ByteWriter {
public:
    ByteWriter(std::string_view page, std::string_view replacement,
               const std::optional<FileError>& replacementError, OutputSink* sink,
               ReplacementListener* listener)
        : page_(page), replacement_(replacement), replacementError_(replacementError), sink_(sink),
          listener_(listener) {}

    // Until the first change, occurrences whose bytes already equal the replacement are only
    // counted. The first that differs sets changed_ for good, and its copy(at) sends the page from
    // offset 0. From then on every occurrence, equal or not, is written. A replacement the
    // encoding cannot hold fails at the first occurrence, before it is counted.
    bool replace(std::size_t at, std::size_t length) {
        if (!changed_) {
            if (replacementError_) {
                error_ = replacementError_;
                return false;
            }
            // memcmp only runs when the lengths match, so it never reads past the occurrence.
            changed_ = length != replacement_.size() ||
                       std::memcmp(page_.data() + at, replacement_.data(), length) != 0;
        }
        ++replacements_;
        if (listener_)
            listener_->replaced(at, length);
        if (!changed_ || !sink_)
            return true;
        if (!copy(at) || !put(replacement_))
            return false;
        // The next copy starts after the replaced occurrence, so its old bytes never reach the
        // sink.
        copied_ = at + length;
        return true;
    }

    // The rest of the page, once the rule is through.
    bool finish() { return !changed_ || !sink_ || (copy(page_.size()) && flush()); }

    bool changed() const { return changed_; }
    std::size_t replacements() const { return replacements_; }
    const std::optional<FileError>& error() const { return error_; }

private:
    static constexpr std::size_t kDirect =
        64 * 1024; // stretches at least this long skip the buffer

    // The page from copied_ up to `to`.
    bool copy(std::size_t to) {
        // For example, a 10-byte stretch is appended to the buffer, while a 100 KiB one is written
        // straight from the page.
        const std::string_view stretch = page_.substr(copied_, to - copied_);
        copied_ = to;
        if (stretch.size() < kDirect)
            return put(stretch);
        // Flushing the buffered bytes first keeps the sink's bytes in page order.
        if (!flush())
            return false;
        for (std::size_t at = 0; at < stretch.size(); at += kOutputChunk) {
            if (!write(stretch.substr(at, kOutputChunk)))
                return false;
        }
        return true;
    }

    bool put(std::string_view bytes) {
        // The buffer is allocated only once something is to be written, so previews and unchanged
        // pages allocate none.
        if (!buffer_)
            buffer_ = std::make_unique_for_overwrite<char[]>(kOutputChunk);
        while (!bytes.empty()) {
            const std::size_t room = std::min(bytes.size(), kOutputChunk - used_);
            std::memcpy(buffer_.get() + used_, bytes.data(), room);
            used_ += room;
            bytes.remove_prefix(room);
            // A full buffer is flushed and the loop goes on with the rest of the bytes.
            if (used_ == kOutputChunk && !flush())
                return false;
        }
        return true;
    }

    bool flush() {
        if (used_ == 0)
            return true;
        const std::size_t used = used_;
        // The count is reset before the write, so the buffer reads as empty whether the write
        // succeeds or not.
        used_ = 0;
        return write(std::string_view(buffer_.get(), used));
    }

    bool write(std::string_view bytes) {
        if (sink_->write(bytes))
            return true;
        // The sink's failure becomes the writer's error, which applyTo returns as the outcome's
        // error.
        error_ = sink_->failure();
        return false;
    }

    std::string_view page_;
    std::string_view replacement_;
    // This is a reference to the caller's optional, so the writer must not outlive it. In applyTo,
    // replacementError is declared before out.
    const std::optional<FileError>& replacementError_;
    OutputSink* sink_;
    ReplacementListener* listener_;
    bool changed_ = false;
    std::size_t replacements_ = 0;
    std::size_t copied_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::optional<FileError> error_;
};

template <class Src>
RuleOutcome applyTo(std::string_view bytes, PageEncoding encoding, const RuleSettings& settings,
                    const PageText& search, const PageText& replacement, const PageText& nearText,
                    OutputSink* sink, ReplacementListener* listener) {
    using Unit = typename Src::Unit;
    const auto* t = reinterpret_cast<const Unit*>(bytes.data());
    const std::size_t n = bytes.size();

    std::string replacementBytes;
    // If encoding fails, the bytes are cleared but the error is kept. It surfaces only through
    // replace, so a page with no occurrence still succeeds unchanged.
    std::optional<FileError> replacementError = encodePage(replacement, encoding, replacementBytes);
    if (replacementError)
        replacementBytes.clear();
    const TextMatcher<Src> matcher(search, settings.caseRule);
    ByteWriter out(bytes, replacementBytes, replacementError, sink, listener);
    bool through;
    if (settings.mode == ReplaceMode::TextAndHtml) {
        // A negative radius counts as 0, which means no proximity condition.
        const std::size_t radius =
            settings.radius > 0 ? static_cast<std::size_t>(settings.radius) : 0;
        std::optional<TextMatcher<Src>> near;
        // Without a radius or with an empty near text, a null matcher is passed and proximity is
        // not checked.
        if (radius > 0 && !nearText.empty())
            near.emplace(nearText, settings.caseRule);
        const rules::PlainTexts<Src> texts{matcher,
                                           reinterpret_cast<const Unit*>(replacementBytes.data()),
                                           replacementBytes.size(),
                                           replacement.size(),
                                           near ? &*near : nullptr,
                                           radius};
        through = rules::plainRule(t, n, texts, out);
    } else {
        // Text and Html modes share markupRule. The flag picks inside tags (Html) or between them
        // (Text).
        through = rules::markupRule(t, n, matcher, settings.mode == ReplaceMode::Html, out);
    }
    // finish runs only when the rule went through, and copies the page's tail after the last
    // replacement.
    through = through && out.finish();

    RuleOutcome outcome;
    // On failure, changed and replacements keep their defaults, and only the error is set.
    if (!through) {
        outcome.error = out.error();
        return outcome;
    }
    outcome.changed = out.changed();
    outcome.replacements = out.replacements();
    return outcome;
}

} // namespace

RuleOutcome applyRule(std::string_view fileBytes, const RuleSettings& settings, OutputSink* sink,
                      ReplacementListener* listener) {
    try {
        RuleOutcome outcome;
        // The assignment stores the refusal, and the test returns it at once.
        if ((outcome.error = unsupportedEncoding(fileBytes)))
            return outcome;
        const bool knownMode = settings.mode == ReplaceMode::Text ||
                               settings.mode == ReplaceMode::Html ||
                               settings.mode == ReplaceMode::TextAndHtml;
        // Returns the default outcome: no error, unchanged, no replacements.
        if (!knownMode || settings.search.empty() || fileBytes.empty())
            return outcome;
        // The line ending comes from the file's bytes, so the same typed texts match CRLF and LF
        // files alike.
        const LineEnding ending = detectLineEnding(fileBytes);
        const PageText search = adaptLineBreaks(settings.search, ending);
        const PageText replacement = adaptLineBreaks(settings.replacement, ending);
        const PageText nearText = adaptLineBreaks(settings.nearText, ending);
        const PageEncoding encoding = detectEncoding(fileBytes);
        if (encoding == PageEncoding::Utf8)
            return applyTo<source::Utf8>(fileBytes, encoding, settings, search, replacement,
                                         nearText, sink, listener);
        return applyTo<source::Windows1252>(fileBytes, encoding, settings, search, replacement,
                                            nearText, sink, listener);
    } catch (const std::bad_alloc&) {
        RuleOutcome outcome;
        outcome.error = outOfMemory();
        return outcome;
    }
}

} // namespace korvalin
