#pragma once

#include "EntryWalk.h"
#include "EntryWork.h"
#include "RunRequest.h"
#include "UnlistedFiles.h"
#include "engine/FileError.h"
#include "engine/PageEncoding.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace korvalin {

// A file that a run would change (with its number of replacements) or that would fail, or where
// it would not reach everything: occurrences written with character references, stray bytes.
struct PreviewFile {
    ListedFile file;
    std::size_t replacements = 0;
    std::optional<FileError> error;
    bool changing = false; // the run would rewrite it
    bool readOnly = false; // it would change, and its owner may not write it: the run makes it
                           // writable
    struct stat asRead {}; // of a file that would change, as the preview read it
    std::size_t writtenAsReferences = 0; // occurrences the run leaves as they are
    std::size_t splitByTags = 0;         // occurrences a tag splits, which it leaves too
    std::uint64_t strayBytes = 0; // of a UTF-8 page: bytes of no character, which match nothing
};

// A file that a run would not reach and that holds the search text (or that is no regular file,
// and is not read).
struct UnlistedFinding {
    ListedFile file;
    UnlistedReason reason = UnlistedReason::Extension;
    QString extension;
    std::size_t occurrences = 0; // of the search text
};

struct PreviewCounts {
    int examined = 0; // checked entries handled
    int changing = 0; // files the run would rewrite
    int readOnly = 0; // of those, the ones their owner may not write, which become writable
    int failing = 0;
    std::uint64_t replacements = 0;        // in the files the run would rewrite
    std::uint64_t writtenAsReferences = 0; // occurrences in the checked files, left as they are
    int referencePages = 0;                // checked files that hold them
    std::uint64_t splitByTags = 0;         // occurrences a tag splits, left as they are
    int splitPages = 0;                    // checked files that hold them
    int strayBytePages = 0;                // checked UTF-8 files with stray bytes
    int notListed = 0;     // files the run would not reach that hold the search text
    int notRegular = 0;    // entries below the dropped folders that are no regular files
    bool complete = false; // every entry was handled, and the dropped folders walked through
};

// What a replace run would do, worked out with the run's own walk and per-entry work but no
// output: nothing is written, nothing logged. A file counts as changing exactly when the run
// would rewrite it (its bytes would differ, not merely hold the search text).
class Preview {
public:
    explicit Preview(RuleFunction rule = &applyRule);

    // Told after each checked entry, in the run's order (from the last entry up): the counts so
    // far, and the file when it would change or fail or hold what the run would not reach (null
    // otherwise).
    using EntryDone = std::function<void(const PreviewCounts& soFar, PreviewFile* file)>;

    // Walks `source` as the run would walk it; a yield that says Stop cancels.
    PreviewCounts compute(const RunRequest& request, EntrySource& source, const EntryDone& done);

    // Told of each file a run would not reach that holds the search text, and of each that is no
    // regular file, with the counts so far.
    using UnlistedDone = std::function<void(const PreviewCounts& soFar, UnlistedFinding& found)>;

    // Reads the files a run would not reach (`files`) as the run reads, and looks for the search
    // text anywhere in them, under the request's case rule and in each file's own encoding; no
    // replacement, no proximity text. A file whose first bytes hold a NUL byte is no text (a
    // picture, an archive) and is not searched. Adds to `counts`; false when `goOn` stopped it.
    bool findUnlisted(const RunRequest& request, UnlistedFiles& files,
                      const std::function<bool()>& goOn, PreviewCounts& counts,
                      const UnlistedDone& done);

private:
    EntryWork work_;
};

// A preview's own copy of the list and the settings, taken when it starts: the window's list
// and controls stay free while it works.
struct PreviewRequest {
    RunRequest run;
    std::vector<ListedFile> entries; // top to bottom; a null path for an unchecked entry
    // What lies beyond the checked entries; none: nothing is looked for there.
    std::shared_ptr<UnlistedFiles> unlisted;
};

// A preview on a thread of its own over its request, so that the window stays usable and a
// big site does not wait for the event loop between files. Cancelled and waited for when it
// goes.
class PreviewTask {
public:
    struct Progress {
        int value = 0;        // entries below the one being handled, as the run's progress bar
        PreviewCounts counts; // so far
        bool lookingBeyond = false; // the entries are done; the dropped folders are walked
        bool finished = false;
        bool cancelled = false;
    };

    // Starts at once. `finished` is called on the task's thread when the work ends.
    PreviewTask(PreviewRequest request, std::function<void()> finished,
                RuleFunction rule = &applyRule);
    ~PreviewTask();
    PreviewTask(const PreviewTask&) = delete;
    PreviewTask& operator=(const PreviewTask&) = delete;

    // Stops after the file being handled.
    void cancel() { cancel_ = true; }
    // The state so far; the files found since the last call are appended to `found` and
    // `unlisted`.
    Progress take(std::vector<PreviewFile>& found, std::vector<UnlistedFinding>& unlisted);
    Progress take(std::vector<PreviewFile>& found) {
        std::vector<UnlistedFinding> unlisted;
        return take(found, unlisted);
    }
    const PreviewRequest& request() const { return request_; }

private:
    class Source;
    void work(RuleFunction rule);

    const PreviewRequest request_;
    std::function<void()> finished_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> value_{0};
    std::atomic<bool> lookingBeyond_{false};
    std::mutex mutex_;
    std::vector<PreviewFile> found_;
    std::vector<UnlistedFinding> unlisted_;
    PreviewCounts counts_;
    bool done_ = false;
    std::thread thread_; // last: it starts once everything above is in place
};

} // namespace korvalin
