#include "Preview.h"

#include "engine/CharacterReferences.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace korvalin {

namespace {

// The search text's occurrences, as a rule the per-entry work can apply: anywhere in a page, none
// replaced (the replacement is the search text), and none in a file that is no text.
RuleOutcome occurrencesOfSearchText(PageSource& page, const PreparedRule& rule, OutputSink*,
                                    ReplacementListener* listener, OccurrenceFilter*) {
    RuleOutcome outcome;
    std::string_view start;
    if ((outcome.error = page.window(0, kEncodingSample, start)))
        return outcome;
    if (start.substr(0, kEncodingSample).find('\0') != std::string_view::npos)
        return outcome;
    return applyRule(page, rule, nullptr, listener);
}

// The occurrences written with character references, as a rule.
RuleOutcome writtenAsReferences(PageSource& page, const PreparedRule& rule, OutputSink*,
                                ReplacementListener* listener, OccurrenceFilter*) {
    FindingOutcome found = findWrittenAsReferences(page, rule, listener);
    RuleOutcome outcome;
    outcome.replacements = found.occurrences;
    outcome.error = std::move(found.error);
    return outcome;
}

// The encoding a rule told, for the searches beside it.
std::optional<EncodingFinding> toldBy(const RuleOutcome& outcome) {
    if (!outcome.encoding)
        return std::nullopt;
    return EncodingFinding{*outcome.encoding, outcome.strayBytes};
}

// The request of a search for the search text alone: anywhere, none replaced.
RunRequest searchTextAlone(const RunRequest& request) {
    RunRequest alone;
    alone.rule.mode = ReplaceMode::TextAndHtml;
    alone.rule.search = request.rule.search;
    alone.rule.replacement = request.rule.search;
    alone.rule.caseRule = request.rule.caseRule;
    return alone;
}

} // namespace

Preview::Preview(RuleFunction rule) : work_(rule) {}

PreviewCounts Preview::compute(const RunRequest& request, EntrySource& source,
                               const EntryDone& done) {
    PreviewCounts counts;
    work_.begin(request);
    const WalkEnd walked = walkEntries(
        source,
        [&](const ListedFile& listed) {
            PreviewFile file{listed.path, 0, std::nullopt};
            // Read once more while it is open (a page of the usual size is still in the reader's
            // window): what the run would not reach in it. Neither look fails the file.
            EntryOutcome outcome =
                work_.applyAndRead(listed, nullptr, [&](PageSource& page, const RuleOutcome& rule) {
                    // The encoding the rule found is not looked for again.
                    const FindingOutcome references =
                        findWrittenAsReferences(page, work_.rule(), nullptr, toldBy(rule));
                    file.writtenAsReferences = references.occurrences;
                    file.strayBytes = references.strayBytes;
                    // Neither the rule nor the search had to tell the page's encoding.
                    EncodingFinding finding;
                    if (!references.encoding && !findEncoding(page, finding))
                        file.strayBytes = finding.strayBytes;
                    return std::optional<FileError>();
                });
            ++counts.examined;
            // A file an earlier entry reached counts there.
            if (outcome.reached != Reached::FirstTime) {
                done(counts, nullptr);
                return RunDecision::GoOn;
            }
            if (outcome.error) {
                ++counts.failing;
                file = PreviewFile{listed.path, 0, std::move(outcome.error)};
            } else if (outcome.changed) {
                ++counts.changing;
                counts.replacements += outcome.replacements;
                file.replacements = outcome.replacements;
                file.changing = true;
                file.readOnly = outcome.readOnly;
                counts.readOnly += outcome.readOnly;
            }
            counts.writtenAsReferences += file.writtenAsReferences;
            counts.referencePages += file.writtenAsReferences > 0;
            counts.strayBytePages += file.strayBytes > 0;
            const bool tell =
                file.error || file.changing || file.writtenAsReferences > 0 || file.strayBytes > 0;
            done(counts, tell ? &file : nullptr);
            // Unlike the run, nobody is asked whether to go on after a failed file.
            return RunDecision::GoOn;
        },
        work_.readAhead());
    counts.complete = walked == WalkEnd::Completed;
    return counts;
}

bool Preview::findUnlisted(const RunRequest& request, UnlistedFiles& files,
                           const std::function<bool()>& goOn, PreviewCounts& counts,
                           const UnlistedDone& done) {
    EntryWork search(&occurrencesOfSearchText);
    search.begin(searchTextAlone(request));
    return files.walk(
        [&](const UnlistedFile& file) {
            if (!goOn())
                return false;
            UnlistedFinding found{file.file, file.reason, file.extension, 0};
            if (file.reason == UnlistedReason::NotRegular) {
                ++counts.notRegular;
            } else {
                const EntryOutcome outcome = search.apply(file.file, nullptr, nullptr, true);
                if (outcome.error || outcome.replacements == 0)
                    return true;
                found.occurrences = outcome.replacements;
                ++counts.notListed;
            }
            done(counts, found);
            return true;
        },
        goOn);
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
    PreviewCounts counts = preview.compute(request_.run, source,
                                           [this](const PreviewCounts& soFar, PreviewFile* file) {
                                               const std::lock_guard lock(mutex_);
                                               counts_ = soFar;
                                               if (file)
                                                   found_.push_back(std::move(*file));
                                           });
    if (counts.complete && request_.unlisted) {
        lookingBeyond_ = true;
        counts.complete = preview.findUnlisted(
            request_.run, *request_.unlisted, [this] { return !cancel_; }, counts,
            [this](const PreviewCounts& soFar, UnlistedFinding& found) {
                const std::lock_guard lock(mutex_);
                counts_ = soFar;
                unlisted_.push_back(std::move(found));
            });
    }
    {
        const std::lock_guard lock(mutex_);
        counts_ = counts;
        done_ = true;
    }
    if (finished_)
        finished_();
}

PreviewTask::Progress PreviewTask::take(std::vector<PreviewFile>& found,
                                        std::vector<UnlistedFinding>& unlisted) {
    const std::lock_guard lock(mutex_);
    Progress progress;
    progress.value = value_;
    progress.lookingBeyond = lookingBeyond_;
    progress.finished = done_;
    progress.counts = counts_;
    progress.cancelled = done_ && !counts_.complete;
    for (PreviewFile& file : found_)
        found.push_back(std::move(file));
    found_.clear();
    for (UnlistedFinding& file : unlisted_)
        unlisted.push_back(std::move(file));
    unlisted_.clear();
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

namespace {

// A page whose reading stops once `cancel` is set: the next move of the window fails.
class Cancellable : public PageSource {
public:
    Cancellable(PageSource& page, const std::atomic<bool>* cancel) : page_(page), cancel_(cancel) {}

    std::uint64_t size() const override { return page_.size(); }
    std::optional<FileError> window(std::uint64_t offset, std::size_t minimum,
                                    std::string_view& bytes) override {
        if (cancel_ && *cancel_)
            return FileError{"Abgebrochen", ECANCELED};
        return page_.window(offset, minimum, bytes);
    }
    std::optional<FileError> copy(std::uint64_t offset, char* buffer, std::size_t size) override {
        return page_.copy(offset, buffer, size);
    }
    std::size_t windowHint() const override { return page_.windowHint(); }

private:
    PageSource& page_;
    const std::atomic<bool>* cancel_;
};

// The per-entry work finds and opens the file; the work proper is done on it while it is open.
RuleOutcome nothingYet(PageSource&, const PreparedRule&, OutputSink*, ReplacementListener*,
                       OccurrenceFilter*) {
    return {};
}

FileDetail detailOf(const ListedFile& file, const RunRequest& request, std::size_t limit,
                    RuleFunction function, const std::atomic<bool>* cancel) {
    FileDetail detail;
    EntryWork work(&nothingYet);
    work.begin(request);
    Positions positions(limit);
    RuleOutcome found;
    const EntryOutcome outcome = work.applyAndRead(
        file, nullptr, [&](PageSource& page, const RuleOutcome&) -> std::optional<FileError> {
            try {
                Cancellable source(page, cancel);
                found = function(source, work.rule(), nullptr, &positions, nullptr);
                if (found.error)
                    return found.error;
                return showInContext(source, positions, detail);
            } catch (const std::bad_alloc&) {
                return outOfMemory();
            }
        });
    detail.replacements = found.replacements;
    detail.changed = found.changed;
    detail.error = outcome.error;
    if (detail.error) {
        detail.changed = false;
        detail.shown.clear();
    }
    return detail;
}

} // namespace

FileDetail replacementsInContext(const QString& path, const RunRequest& request, std::size_t limit,
                                 RuleFunction function) {
    return detailOf(ListedFile(path), request, limit, function, nullptr);
}

FileDetail fileDetail(const ListedFile& file, DetailOf what, const RunRequest& request,
                      std::size_t limit, const std::atomic<bool>* cancel) {
    switch (what) {
    case DetailOf::Replacements:
        break;
    case DetailOf::WrittenAsReferences:
        return detailOf(file, request, limit, &writtenAsReferences, cancel);
    case DetailOf::SearchText:
        return detailOf(file, searchTextAlone(request), limit, &occurrencesOfSearchText, cancel);
    }
    return detailOf(file, request, limit, &applyRule, cancel);
}

FileDetailTask::FileDetailTask(ListedFile file, DetailOf what, RunRequest request,
                               std::size_t limit, std::function<void()> finished)
    : thread_([this, file = std::move(file), what, request = std::move(request), limit,
               finished = std::move(finished)] {
          detail_ = fileDetail(file, what, request, limit, &cancel_);
          finished_ = true;
          if (finished)
              finished();
      }) {}

FileDetailTask::~FileDetailTask() {
    cancel_ = true;
    thread_.join();
}

} // namespace korvalin
