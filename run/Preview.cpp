/*
 * Works out what a replace run would do without writing anything. Preview drives the run's own
 * per-entry work over the checked entries and, while each page is still open, reads it again for
 * occurrences written as references, occurrences split by tags, and stray bytes. A second
 * EntryWork with the search-text-only rule then reads the files beyond the list. PreviewTask runs
 * both on its own thread. After each file it publishes the counts and findings under a mutex, and
 * take moves them out from the caller's thread.
 */
#include "Preview.h"

#include "PageSearches.h"
#include "engine/PageFindings.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace korvalin {

namespace {

// The encoding a rule told, for the searches beside it.
std::optional<EncodingFinding> toldBy(const RuleOutcome& outcome) {
    // No encoding from the rule means nothing is told, so the later looks find it themselves.
    if (!outcome.encoding)
        return std::nullopt;
    return EncodingFinding{*outcome.encoding, outcome.strayBytes};
}

} // namespace

Preview::Preview(RuleFunction rule) : work_(rule) {}

PreviewCounts Preview::compute(const RunRequest& request, EntrySource& source,
                               const EntryDone& done) {
    PreviewCounts counts;
    // Begun with the request before the walk, in the same order the run's walk uses.
    work_.begin(request);
    const WalkEnd walked = walkEntries(
        source,
        [&](const ListedFile& listed) {
            PreviewFile file{listed, 0, std::nullopt};
            // Read once more while it is open (a page of the usual size is still in the reader's
            // window): what the run would not reach in it. Neither look fails the file.
            EntryOutcome outcome = work_.applyAndRead(
                listed, nullptr, [&](PageSource& page, const RuleOutcome& rule) {
                    // The encoding the rule found is not looked for again. With the option for
                    // references the rule takes what the page writes with them.
                    std::optional<EncodingFinding> told = toldBy(rule);
                    // With the option on, the rule already takes references, so
                    // writtenAsReferences stays 0.
                    if (!work_.rule().options().references) {
                        const FindingOutcome references =
                            findWrittenAsReferences(page, work_.rule(), nullptr, told);
                        file.writtenAsReferences = references.occurrences;
                        // The first encoding any look tells is kept and handed to the next look,
                        // so no page's encoding is searched for twice.
                        if (!told && references.encoding)
                            told = EncodingFinding{*references.encoding, references.strayBytes};
                    }
                    const FindingOutcome split = findSplitByTags(page, work_.rule(), nullptr, told);
                    file.splitByTags = split.occurrences;
                    if (!told && split.encoding)
                        told = EncodingFinding{*split.encoding, split.strayBytes};
                    // Neither the rule nor the searches had to tell the page's encoding.
                    EncodingFinding finding;
                    if (told)
                        file.strayBytes = told->strayBytes;
                    else if (!findEncoding(page, finding))
                        file.strayBytes = finding.strayBytes;
                    return std::optional<FileError>();
                });
            // Counted for every entry, including ones reached again, so examined can exceed the
            // files reported.
            ++counts.examined;
            // A file an earlier entry reached counts there.
            if (outcome.reached != Reached::FirstTime) {
                // A file reached again or under another name adds nothing, but the listener still
                // hears the counts.
                done(counts, nullptr);
                return RunDecision::GoOn;
            }
            if (outcome.error) {
                ++counts.failing;
                // The reset drops what the looks found, so a failed file adds 0 to the reference,
                // split and stray-byte totals below.
                file = PreviewFile{listed, 0, std::move(outcome.error)};
            } else if (outcome.changed) {
                ++counts.changing;
                counts.replacements += outcome.replacements;
                file.replacements = outcome.replacements;
                file.changing = true;
                file.readOnly = outcome.readOnly;
                file.asRead = outcome.asRead;
                // A bool adds 0 or 1.
                counts.readOnly += outcome.readOnly;
            }
            counts.writtenAsReferences += file.writtenAsReferences;
            // Pages count once however many occurrences they hold: 3 references add 3 to the
            // occurrences and 1 to referencePages.
            counts.referencePages += file.writtenAsReferences > 0;
            counts.splitByTags += file.splitByTags;
            counts.splitPages += file.splitByTags > 0;
            counts.strayBytePages += file.strayBytes > 0;
            // Only a file with something to show is passed on; otherwise the listener gets null.
            const bool tell = file.error || file.changing || file.writtenAsReferences > 0 ||
                              file.splitByTags > 0 || file.strayBytes > 0;
            done(counts, tell ? &file : nullptr);
            // Unlike the run, nobody is asked whether to go on after a failed file.
            return RunDecision::GoOn;
        },
        work_.readAhead());
    // A Stop from the source's yield ends the walk early and leaves complete false.
    counts.complete = walked == WalkEnd::Completed;
    return counts;
}

bool Preview::findUnlisted(const RunRequest& request, UnlistedFiles& files,
                           const std::function<bool()>& goOn, PreviewCounts& counts,
                           const UnlistedDone& done) {
    // A work of its own with the search-text-only request, so each outcome's replacements are
    // occurrences of the search text.
    EntryWork search(&searches::searchText);
    search.begin(searches::searchTextAlone(request));
    return files.walk(
        [&](const UnlistedFile& file) {
            // Checked before each file, so a cancel takes effect between files.
            if (!goOn())
                return false;
            UnlistedFinding found{file.file, file.reason, file.extension, 0};
            // Not read: it is counted and reported with 0 occurrences.
            if (file.reason == UnlistedReason::NotRegular) {
                ++counts.notRegular;
            } else {
                const EntryOutcome outcome = search.apply(file.file, nullptr, nullptr, true);
                // A file that fails or holds no occurrence is neither counted nor reported.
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
        // at() throws on a row outside the copied list.
        const ListedFile& file = task_.request_.entries.at(static_cast<std::size_t>(row));
        if (file.path.isNull())
            return std::nullopt;
        return file;
    }
    // Stored in an atomic that take reads from the caller's thread.
    void progressChanged(int value) override { task_.value_ = value; }
    RunDecision yieldToEvents() override {
        // Polled between entries, so a cancel stops after the file at hand.
        return task_.cancel_ ? RunDecision::Stop : RunDecision::GoOn;
    }

private:
    PreviewTask& task_;
};

// thread_ is declared last, so request_ and finished_ are in place before the thread's work reads
// them.
PreviewTask::PreviewTask(PreviewRequest request, std::function<void()> finished, RuleFunction rule)
    : request_(std::move(request)), finished_(std::move(finished)),
      thread_([this, rule] { work(rule); }) {}

PreviewTask::~PreviewTask() {
    // Cancel first, or join would wait for the whole walk.
    cancel();
    thread_.join();
}

void PreviewTask::work(RuleFunction rule) {
    Source source(*this);
    Preview preview(rule);
    PreviewCounts counts = preview.compute(request_.run, source,
                                           [this](const PreviewCounts& soFar, PreviewFile* file) {
                                               // take reads and empties these from another thread,
                                               // hence the lock.
                                               const std::lock_guard lock(mutex_);
                                               counts_ = soFar;
                                               if (file)
                                                   found_.push_back(std::move(*file));
                                           });
    // The unlisted files are looked at only after a complete walk of the entries; lookingBeyond_
    // lets take report that phase.
    if (counts.complete && request_.unlisted) {
        lookingBeyond_ = true;
        // findUnlisted adds to the same counts, and its result replaces complete, so a cancel here
        // also leaves it false.
        counts.complete = preview.findUnlisted(
            request_.run, *request_.unlisted, [this] { return !cancel_; }, counts,
            [this](const PreviewCounts& soFar, UnlistedFinding& found) {
                const std::lock_guard lock(mutex_);
                counts_ = soFar;
                unlisted_.push_back(std::move(found));
            });
    }
    {
        // Final counts and done_ are set under one lock, so take never sees done_ with partial
        // counts.
        const std::lock_guard lock(mutex_);
        counts_ = counts;
        done_ = true;
    }
    // Called on the task's thread once the lock is released.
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
    // A cancel in either phase ends with complete false, which reads as cancelled.
    progress.cancelled = done_ && !counts_.complete;
    for (PreviewFile& file : found_)
        found.push_back(std::move(file));
    // Emptied after moving, so each finding is handed out once.
    found_.clear();
    for (UnlistedFinding& file : unlisted_)
        unlisted.push_back(std::move(file));
    unlisted_.clear();
    return progress;
}

} // namespace korvalin
