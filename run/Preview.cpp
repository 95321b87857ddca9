#include "Preview.h"

#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace korvalin {

Preview::Preview(RuleFunction rule) : work_(rule) {}

PreviewCounts Preview::compute(const RunRequest& request, EntrySource& source,
                               const EntryDone& done) {
    PreviewCounts counts;
    work_.begin(request);
    const WalkEnd walked = walkEntries(source, [&](const ListedFile& listed) {
        const QString& path = listed.path;
        RuleOutcome outcome = work_.apply(listed, source.currentRule(), nullptr);
        ++counts.examined;
        std::optional<PreviewFile> file;
        if (outcome.error) {
            ++counts.failing;
            file = PreviewFile{path, 0, std::move(outcome.error)};
        } else if (outcome.changed) {
            ++counts.changing;
            counts.replacements += outcome.replacements;
            file = PreviewFile{path, outcome.replacements, std::nullopt};
        }
        done(counts, file ? &*file : nullptr);
        // Unlike the run, nobody is asked whether to go on after a failed file.
        return RunDecision::GoOn;
    });
    counts.complete = walked == WalkEnd::Completed;
    return counts;
}

// The request's copy of the list, walked on the task's thread.
class PreviewTask::Source : public EntrySource {
public:
    explicit Source(PreviewTask& task) : task_(task) {}

    int entryCount() const override { return static_cast<int>(task_.request_.entries.size()); }
    std::optional<ListedFile> checkedEntry(int row) override {
        const ListedFile& file = task_.request_.entries.at(static_cast<std::size_t>(row));
        if (file.path.isNull())
            return std::nullopt;
        return file;
    }
    const EntryRule& currentRule() override { return task_.request_.rule; }
    void progressChanged(int value) override { task_.value_ = value; }
    RunDecision yieldToEvents() override {
        return task_.cancel_ ? RunDecision::Stop : RunDecision::GoOn;
    }

private:
    PreviewTask& task_;
};

PreviewTask::PreviewTask(PreviewRequest request, std::function<void()> finished, RuleFunction rule)
    : request_(std::move(request)), finished_(std::move(finished)),
      thread_([this, rule] { work(rule); }) {}

PreviewTask::~PreviewTask() {
    cancel();
    thread_.join();
}

void PreviewTask::work(RuleFunction rule) {
    Source source(*this);
    Preview preview(rule);
    const PreviewCounts counts = preview.compute(
        request_.run, source, [this](const PreviewCounts& soFar, PreviewFile* file) {
            const std::lock_guard lock(mutex_);
            counts_ = soFar;
            if (file)
                found_.push_back(std::move(*file));
        });
    {
        const std::lock_guard lock(mutex_);
        counts_ = counts;
        done_ = true;
    }
    if (finished_)
        finished_();
}

PreviewTask::Progress PreviewTask::take(std::vector<PreviewFile>& found) {
    const std::lock_guard lock(mutex_);
    Progress progress;
    progress.value = value_;
    progress.finished = done_;
    progress.counts = counts_;
    progress.cancelled = done_ && !counts_.complete;
    for (PreviewFile& file : found_)
        found.push_back(std::move(file));
    found_.clear();
    return progress;
}

namespace {

// Collects where the replacements stand, the first `limit` of them.
class Positions : public ReplacementListener {
public:
    explicit Positions(std::size_t limit) : limit_(limit) {}
    void replaced(std::size_t byteOffset, std::size_t byteLength) override {
        if (at.size() < limit_)
            at.emplace_back(byteOffset, byteLength);
    }
    std::vector<std::pair<std::size_t, std::size_t>> at;

private:
    std::size_t limit_;
};

bool continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Bytes of one character at most in either encoding; characters of context at most, in bytes.
constexpr std::size_t kCharacterBytes = 4;
constexpr std::size_t kContextBytes = kContextCharacters * kCharacterBytes;
// How much of the file the passes below read at a time.
constexpr std::size_t kPassWindow = 256 * 1024;

// Decodes as much as is valid UTF-8; a byte that is not part of a valid sequence shows as
// U+FFFD, so that a page with a stray byte still shows its context.
QString decoded(std::string_view bytes, PageEncoding encoding) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    if (encoding == PageEncoding::Utf8) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    for (const char byte : bytes) {
        const char32_t c = windows1252Char(static_cast<std::uint8_t>(byte));
        text.append(QChar(static_cast<char16_t>(c))); // every one lies in the BMP
    }
    return text;
}

// Steps `count` characters back from `at` (or to the start).
std::size_t charactersBack(std::string_view bytes, std::size_t at, int count, bool utf8) {
    for (int n = 0; n < count && at > 0; ++n) {
        --at;
        while (utf8 && at > 0 && continuation(bytes[at]))
            --at;
    }
    return at;
}

std::size_t charactersOn(std::string_view bytes, std::size_t at, int count, bool utf8) {
    for (int n = 0; n < count && at < bytes.size(); ++n) {
        ++at;
        while (utf8 && at < bytes.size() && continuation(bytes[at]))
            ++at;
    }
    return at;
}

// Line breaks from `from` up to `to`: LF, CR LF and a lone CR each count once.
std::optional<FileError> countLineBreaks(PageSource& page, std::uint64_t from, std::uint64_t to,
                                         std::int64_t& breaks) {
    while (from < to) {
        std::string_view bytes;
        // One byte beyond the stretch, to tell a CR LF from a lone CR.
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kPassWindow));
        if (auto error = page.window(from, wanted + 1, bytes))
            return error;
        const std::size_t end = std::min(wanted, bytes.size());
        if (end == 0)
            break;
        for (std::size_t i = 0; i < end; ++i) {
            if (bytes[i] == '\n' ||
                (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
                ++breaks;
        }
        from += end;
    }
    return std::nullopt;
}

// Each replacement in its context, from a second pass over the page that reads it front to back
// through the same window as the rules: a page of any size costs no more memory.
std::optional<FileError> showInContext(PageSource& page, const Positions& positions,
                                       FileDetail& detail) {
    EncodingFinding finding;
    if (auto error = findEncoding(page, finding))
        return error;
    detail.encoding = finding.encoding;
    detail.strayBytes = finding.strayBytes;
    const bool utf8 = detail.encoding == PageEncoding::Utf8;
    std::int64_t line = 1;
    std::uint64_t counted = 0;
    detail.shown.reserve(positions.at.size());
    for (const auto& [offset, length] : positions.at) {
        if (auto error = countLineBreaks(page, counted, offset, line))
            return error;
        counted = offset;
        const std::uint64_t start = offset > kContextBytes ? offset - kContextBytes : 0;
        std::string_view bytes;
        if (auto error = page.window(start, (offset - start) + length + kContextBytes, bytes))
            return error;
        const std::size_t at = static_cast<std::size_t>(offset - start);
        const std::size_t end = std::min(bytes.size(), at + length);
        const std::size_t from = charactersBack(bytes, at, kContextCharacters, utf8);
        const std::size_t to = charactersOn(bytes, end, kContextCharacters, utf8);
        detail.shown.push_back({line, decoded(bytes.substr(from, at - from), detail.encoding),
                                decoded(bytes.substr(at, end - at), detail.encoding),
                                decoded(bytes.substr(end, to - end), detail.encoding),
                                start + from == 0, start + to >= page.size()});
    }
    return std::nullopt;
}

} // namespace

FileDetail replacementsInContext(const QString& path, const RunRequest& request,
                                 const EntryRule& rule, std::size_t limit, RuleFunction function) {
    FileDetail detail;
    EntryWork work(function);
    work.begin(request);
    Positions positions(limit);
    RuleOutcome outcome = work.applyAndRead(ListedFile(path), rule, &positions,
                                            [&](PageSource& page) -> std::optional<FileError> {
                                                try {
                                                    return showInContext(page, positions, detail);
                                                } catch (const std::bad_alloc&) {
                                                    return outOfMemory();
                                                }
                                            });
    detail.replacements = outcome.replacements;
    detail.changed = outcome.changed;
    detail.error = std::move(outcome.error);
    if (detail.error)
        detail.shown.clear();
    return detail;
}

} // namespace korvalin
