#pragma once

#include "ListedFile.h"
#include "RunRequest.h"
#include "disk/UniqueFd.h"
#include "engine/FileError.h"
#include "engine/PageEncoding.h"
#include "engine/RuleTypes.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace korvalin {

// What the detail of a file lists: the occurrences a run would replace, those it would leave
// because the page writes them with character references or a tag splits them, or the search
// text's occurrences in a file it would not reach (the mode and the proximity condition play no
// part there).
enum class DetailOf { Replacements, WrittenAsReferences, SplitByTags, SearchText };

// One occurrence as a file's detail lists it.
struct ListedOccurrence {
    std::uint64_t offset = 0; // in the file's bytes
    std::uint32_t length = 0;
    std::uint32_t line = 0; // from 1
    OccurrenceForm form = OccurrenceForm::Plain;
};

// The most occurrences a detail lists; beyond them it counts. A page with more is rare, and the
// list stays below a few hundred MB.
inline constexpr std::size_t kListedOccurrences = 4'000'000;

// Every occurrence of one kind in one file, with its line, read and worked out as the run does
// it; the text around each is read when it is shown (OccurrenceContext).
struct FileDetail {
    std::vector<ListedOccurrence> occurrences; // in the file's order, at most kListedOccurrences
    std::size_t count = 0;                     // all of them
    bool changed = false;
    PageEncoding encoding = PageEncoding::Utf8;
    std::uint64_t strayBytes = 0; // kept as they are in a UTF-8 page
    struct stat asRead {};        // the file as it was read
    std::optional<FileError> error;
};

// The detail of the file, read as a run reads it. `cancel`, when set, stops the work soon (the
// detail then holds an error).
FileDetail fileDetail(const ListedFile& file, DetailOf what, const RunRequest& request,
                      const std::atomic<bool>* cancel = nullptr);

// Characters shown on either side of an occurrence.
inline constexpr int kContextCharacters = 40;

// One occurrence as the file holds it: the text found, with the text around it in the file's own
// encoding (a stray byte of a UTF-8 page shows as U+FFFD).
struct OccurrenceInContext {
    QString before; // up to kContextCharacters characters
    QString found;
    QString after;
    bool startOfFile = false; // `before` reaches the file's start
    bool endOfFile = false;   // `after` reaches its end
};

// Reads the context of a file's occurrences when they are shown: a small read around each, so
// that a list of a million occurrences costs only what is on the screen.
class OccurrenceContext {
public:
    // Opens the file the detail was read from; an error when it is not there any more.
    std::optional<FileError> open(const ListedFile& file, PageEncoding encoding);
    // The occurrence in its context; empty texts when the file cannot be read.
    OccurrenceInContext at(const ListedOccurrence& occurrence) const;

private:
    UniqueFd fd_;
    PageEncoding encoding_ = PageEncoding::Utf8;
    std::uint64_t size_ = 0;
};

// fileDetail on a thread of its own, so that a file of any size keeps the window free. Cancelled
// and waited for when it goes.
class FileDetailTask {
public:
    // Starts at once. `finished` is called on the task's thread when the detail is ready.
    FileDetailTask(ListedFile file, DetailOf what, RunRequest request,
                   std::function<void()> finished);
    ~FileDetailTask();
    FileDetailTask(const FileDetailTask&) = delete;
    FileDetailTask& operator=(const FileDetailTask&) = delete;

    bool finished() const { return finished_; }
    // Once finished; the caller may take the detail's list.
    FileDetail& detail() { return detail_; }

private:
    FileDetail detail_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_; // last: it starts once everything above is in place
};

} // namespace korvalin
