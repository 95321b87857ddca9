#include "FileDetail.h"

#include "EntryWork.h"
#include "PageSearches.h"
#include "disk/PinnedFile.h"
#include "disk/ReadWrite.h"
#include "engine/PageCodec.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

namespace korvalin {

namespace {

// Every occurrence a search tells of, with its form; the lines come afterwards.
class Collected : public ReplacementListener {
public:
    explicit Collected(OccurrenceForm form) : form_(form) {}
    void occurrence(const Occurrence& found, bool) override {
        take(found.byteOffset, found.byteLength, found.form);
    }
    // The searches beside the rule tell of their findings only so.
    void replaced(std::size_t byteOffset, std::size_t byteLength) override {
        take(byteOffset, byteLength, form_);
    }
    std::vector<ListedOccurrence> listed;
    std::size_t count = 0;

private:
    void take(std::size_t offset, std::size_t length, OccurrenceForm form) {
        if (++count <= kListedOccurrences)
            listed.push_back({offset, static_cast<std::uint32_t>(length), 0, form});
    }
    OccurrenceForm form_;
};

// How much of the file the line count reads at a time.
constexpr std::size_t kPassWindow = 256 * 1024;

// Gives each occurrence its line, from one pass over the page in large windows (a window asked
// for at every occurrence would move the reader's buffer a million times on a large page): LF,
// CR LF and a lone CR each end a line.
std::optional<FileError> numberLines(PageSource& page, std::vector<ListedOccurrence>& listed) {
    std::uint32_t line = 1;
    std::uint64_t at = 0;
    std::size_t next = 0;
    while (next < listed.size()) {
        std::string_view bytes;
        // One byte beyond the stretch, to tell a CR LF from a lone CR.
        if (auto error = page.window(at, kPassWindow + 1, bytes))
            return error;
        const std::size_t stretch = std::min(bytes.size(), kPassWindow);
        if (stretch == 0)
            break;
        for (std::size_t i = 0; i < stretch; ++i) {
            while (next < listed.size() && listed[next].offset == at + i)
                listed[next++].line = line;
            if (bytes[i] == '\n' ||
                (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
                ++line;
        }
        at += stretch;
    }
    for (; next < listed.size(); ++next)
        listed[next].line = line;
    return std::nullopt;
}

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

// The per-entry work finds and opens the file; the search proper is done on it while it is open.
RuleOutcome nothingYet(PageSource&, const PreparedRule&, OutputSink*, ReplacementListener*,
                       OccurrenceFilter*) {
    return {};
}

bool continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Bytes of one character at most in either encoding; characters of context at most, in bytes.
constexpr std::size_t kCharacterBytes = 4;
constexpr std::size_t kContextBytes = kContextCharacters * kCharacterBytes;

QString decoded(std::string_view bytes, PageEncoding encoding) {
    if (encoding == PageEncoding::Utf8) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char byte : bytes)
        text.append(QChar(static_cast<char16_t>(windows1252Char(static_cast<std::uint8_t>(byte)))));
    return text;
}

// Steps `count` characters back from `at` (or to the start), or on.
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

} // namespace

FileDetail fileDetail(const ListedFile& file, DetailOf what, const RunRequest& request,
                      const std::atomic<bool>* cancel) {
    RuleFunction search = &applyRule;
    OccurrenceForm form = OccurrenceForm::Plain;
    RunRequest asked = request;
    switch (what) {
    case DetailOf::Replacements:
        break;
    case DetailOf::WrittenAsReferences:
        search = &searches::writtenAsReferences;
        form = OccurrenceForm::References;
        break;
    case DetailOf::SplitByTags:
        search = &searches::splitByTags;
        break;
    case DetailOf::SearchText:
        search = &searches::searchText;
        asked = searches::searchTextAlone(request);
        break;
    }
    FileDetail detail;
    EntryWork work(&nothingYet);
    work.begin(asked);
    Collected collected(form);
    RuleOutcome found;
    const EntryOutcome outcome = work.applyAndRead(
        file, nullptr, [&](PageSource& page, const RuleOutcome&) -> std::optional<FileError> {
            try {
                Cancellable source(page, cancel);
                // As many as the page could hold: address space only, touched as they come, and
                // never copied as the list grows.
                collected.listed.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
                    kListedOccurrences,
                    page.size() / std::max<std::size_t>(1, asked.rule.search.size()))));
                found = search(source, work.rule(), nullptr, &collected, nullptr);
                if (found.error)
                    return found.error;
                EncodingFinding encoding;
                if (found.encoding)
                    encoding = {*found.encoding, found.strayBytes};
                else if (auto error = findEncoding(source, encoding))
                    return error;
                detail.encoding = encoding.encoding;
                detail.strayBytes = encoding.strayBytes;
                return numberLines(source, collected.listed);
            } catch (const std::bad_alloc&) {
                return outOfMemory();
            }
        });
    detail.error = outcome.error;
    if (detail.error)
        return detail;
    detail.occurrences = std::move(collected.listed);
    detail.count = collected.count;
    detail.changed = found.changed;
    detail.asRead = outcome.asRead;
    return detail;
}

std::optional<FileError> OccurrenceContext::open(const ListedFile& file, PageEncoding encoding) {
    PinnedFile pinned;
    if (std::optional<FileError> error =
            openPinnedFile(file.nativePath, FileIdentity{}, pinned, nullptr, fd_))
        return error;
    encoding_ = encoding;
    size_ = static_cast<std::uint64_t>(pinned.info.st_size);
    return std::nullopt;
}

OccurrenceInContext OccurrenceContext::at(const ListedOccurrence& occurrence) const {
    const std::uint64_t start =
        occurrence.offset > kContextBytes ? occurrence.offset - kContextBytes : 0;
    std::string bytes(static_cast<std::size_t>(occurrence.offset - start) + occurrence.length +
                          kContextBytes,
                      '\0');
    const ssize_t got = readFully(fd_.get(), bytes.data(), bytes.size(), off_t(start));
    if (got < 0)
        return {};
    bytes.resize(static_cast<std::size_t>(got));
    const bool utf8 = encoding_ == PageEncoding::Utf8;
    const std::size_t at = std::min(bytes.size(), static_cast<std::size_t>(occurrence.offset - start));
    const std::size_t end = std::min(bytes.size(), at + occurrence.length);
    const std::size_t from = charactersBack(bytes, at, kContextCharacters, utf8);
    const std::size_t to = charactersOn(bytes, end, kContextCharacters, utf8);
    const std::string_view view(bytes);
    return {decoded(view.substr(from, at - from), encoding_),
            decoded(view.substr(at, end - at), encoding_),
            decoded(view.substr(end, to - end), encoding_), start + from == 0,
            start + to >= size_};
}

FileDetailTask::FileDetailTask(ListedFile file, DetailOf what, RunRequest request,
                               std::function<void()> finished)
    : thread_([this, file = std::move(file), what, request = std::move(request),
               finished = std::move(finished)] {
          detail_ = fileDetail(file, what, request, &cancel_);
          finished_ = true;
          if (finished)
              finished();
      }) {}

FileDetailTask::~FileDetailTask() {
    cancel_ = true;
    thread_.join();
}

} // namespace korvalin
