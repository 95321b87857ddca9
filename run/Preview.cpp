#include "Preview.h"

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

QString decoded(std::string_view bytes, PageEncoding encoding) {
    if (encoding == PageEncoding::Utf8) {
        const std::optional<PageText> text = decodeUtf8(bytes);
        return text ? QString::fromStdU32String(*text) : QString();
    }
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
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

// Line breaks in [from, to): LF, CR LF and a lone CR each count once.
std::int64_t lineBreaks(std::string_view bytes, std::size_t from, std::size_t to) {
    std::int64_t breaks = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (bytes[i] == '\n' ||
            (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++breaks;
    }
    return breaks;
}

} // namespace

FileDetail replacementsInContext(const QString& path, const RunRequest& request,
                                 const EntryRule& rule, std::size_t limit, RuleFunction function) {
    FileDetail detail;
    EntryWork work(function);
    work.begin(request);
    Positions positions(limit);
    RuleOutcome outcome = work.applyToWhole(ListedFile(path), rule, &positions);
    detail.replacements = outcome.replacements;
    detail.changed = outcome.changed;
    detail.error = std::move(outcome.error);
    if (detail.error)
        return detail;
    try {
        const std::string_view bytes = work.fileBytes();
        detail.encoding = detectEncoding(bytes);
        const bool utf8 = detail.encoding == PageEncoding::Utf8;
        std::int64_t line = 1;
        std::size_t counted = 0;
        detail.shown.reserve(positions.at.size());
        for (const auto& [offset, length] : positions.at) {
            line += lineBreaks(bytes, counted, offset);
            counted = offset;
            const std::size_t end = offset + length;
            const std::size_t from = charactersBack(bytes, offset, kContextCharacters, utf8);
            const std::size_t to = charactersOn(bytes, end, kContextCharacters, utf8);
            detail.shown.push_back({line,
                                    decoded(bytes.substr(from, offset - from), detail.encoding),
                                    decoded(bytes.substr(offset, length), detail.encoding),
                                    decoded(bytes.substr(end, to - end), detail.encoding),
                                    from == 0, to == bytes.size()});
        }
    } catch (const std::bad_alloc&) {
        detail.shown.clear();
        detail.error = outOfMemory();
    }
    return detail;
}

} // namespace korvalin
