#pragma once

#include "EntryWalk.h"
#include "EntryWork.h"
#include "RunRequest.h"
#include "engine/FileError.h"
#include "engine/PageCodec.h"
#include "engine/PageEncoding.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace korvalin {

// A file that a run would change (with its number of replacements) or that would fail.
struct PreviewFile {
    QString path;
    std::size_t replacements = 0;
    std::optional<FileError> error;
};

struct PreviewCounts {
    int examined = 0; // checked entries handled
    int changing = 0; // files the run would rewrite
    int failing = 0;
    std::uint64_t replacements = 0; // in the files the run would rewrite
    bool complete = false;          // every entry was handled
};

// What a replace run would do, worked out with the run's own walk and per-entry work but no
// output: nothing is written, nothing logged. A file counts as changing exactly when the run
// would rewrite it (its bytes would differ, not merely hold the search text).
class Preview {
public:
    explicit Preview(RuleFunction rule = &applyRule);

    // Told after each checked entry, in the run's order (from the last entry up): the counts so
    // far, and the file when it would change or fail (null otherwise).
    using EntryDone = std::function<void(const PreviewCounts& soFar, PreviewFile* file)>;

    // Walks `source` as the run would walk it; a yield that says Stop cancels.
    PreviewCounts compute(const RunRequest& request, EntrySource& source, const EntryDone& done);

private:
    EntryWork work_;
};

// A preview's own copy of the list and the settings, taken when it starts: the window's list
// and controls stay free while it works.
struct PreviewRequest {
    RunRequest run;
    EntryRule rule;
    std::vector<ListedFile> entries; // top to bottom; a null path for an unchecked entry
};

// A preview on a thread of its own over its request, so that the window stays usable and a
// big site does not wait for the event loop between files. Cancelled and waited for when it
// goes.
class PreviewTask {
public:
    struct Progress {
        int value = 0;        // entries below the one being handled, as the run's progress bar
        PreviewCounts counts; // so far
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
    // The state so far; the files found since the last call are appended to `found`.
    Progress take(std::vector<PreviewFile>& found);
    const PreviewRequest& request() const { return request_; }

private:
    class Source;
    void work(RuleFunction rule);

    const PreviewRequest request_;
    std::function<void()> finished_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> value_{0};
    std::mutex mutex_;
    std::vector<PreviewFile> found_;
    PreviewCounts counts_;
    bool done_ = false;
    std::thread thread_; // last: it starts once everything above is in place
};

// Characters shown on either side of a replacement.
inline constexpr int kContextCharacters = 40;

// One replacement as the file holds it: the text it replaces, with the text around it in the
// file's own encoding.
struct ReplacementInContext {
    std::int64_t line = 0; // from 1
    QString before;        // up to kContextCharacters characters
    QString old;
    QString after;
    bool startOfFile = false; // `before` reaches the file's start
    bool endOfFile = false;   // `after` reaches its end
};

struct FileDetail {
    std::vector<ReplacementInContext> shown; // the first `limit`, in the file's order
    std::size_t replacements = 0;            // all of them
    bool changed = false;
    PageEncoding encoding = PageEncoding::Utf8;
    std::uint64_t strayBytes = 0; // kept as they are in a UTF-8 page
    std::optional<FileError> error;
};

// Every replacement a run would make in one file (the first `limit` of them in context), read
// and worked out as the run does it. Memory is bounded by `limit`, whatever the number of hits.
FileDetail replacementsInContext(const QString& path, const RunRequest& request,
                                 const EntryRule& rule, std::size_t limit,
                                 RuleFunction function = &applyRule);

} // namespace korvalin
