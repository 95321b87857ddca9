#include "EntryWork.h"

#include "disk/FileRewriter.h"
#include "disk/PinnedFile.h"

#include <new>

namespace korvalin {

void ReachedFiles::clear() {
    firsts_.clear();
    placed_.clear();
}

Reached ReachedFiles::reach(const PinnedFile& pinned, FileIdentity& first) const {
    first = identityOf(pinned.info);
    if (const auto placed = placed_.find(first); placed != placed_.end()) {
        first = placed->second;
        return Reached::Again; // the new file this run put in place
    }
    const auto it = firsts_.find(first);
    if (it == firsts_.end())
        return Reached::FirstTime;
    return it->second.folder == pinned.folder->identity() && it->second.name == pinned.name
               ? Reached::Again
               : Reached::OtherName;
}

void ReachedFiles::note(const PinnedFile& pinned, std::uint64_t readChecksum) {
    firsts_.try_emplace(identityOf(pinned.info),
                        First{pinned.folder->identity(), pinned.name, pinned.path, readChecksum,
                              FileIdentity{}, 0});
}

void ReachedFiles::placed(const FileIdentity& replaced, const FileIdentity& placed,
                          std::uint64_t checksum) {
    placed_.emplace(placed, replaced);
    if (const auto it = firsts_.find(replaced); it != firsts_.end()) {
        it->second.placed = placed;
        it->second.placedChecksum = checksum;
    }
}

const ReachedFiles::First* ReachedFiles::first(const FileIdentity& file) const {
    const auto it = firsts_.find(file);
    return it == firsts_.end() ? nullptr : &it->second;
}

namespace {

// The preview's ticks as the rule asks for them.
class Ticks : public OccurrenceFilter {
public:
    explicit Ticks(const TickedFile* ticked) : ticked_(ticked) {}
    bool replaces(const Occurrence& found) override { return ticked_->replaces(found.index); }

private:
    const TickedFile* ticked_;
};

} // namespace

EntryWork::EntryWork(RuleFunction rule) : function_(rule) {}

void EntryWork::begin(const RunRequest& request) {
    prepared_.emplace(request.rule, request.options);
    reached_.clear();
}

EntryOutcome EntryWork::apply(const ListedFile& file, FileRewriter* rewriter,
                              ReplacementListener* listener, bool alone,
                              const TickedFile* ticked) {
    return work(file, rewriter, listener, nullptr, alone, ticked);
}

EntryOutcome EntryWork::applyAndRead(const ListedFile& file, ReplacementListener* listener,
                                     const ThenRead& then) {
    return work(file, nullptr, listener, &then, false, nullptr);
}

EntryOutcome EntryWork::work(const ListedFile& file, FileRewriter* rewriter,
                             ReplacementListener* listener, const ThenRead* then, bool alone,
                             const TickedFile* ticked) {
    EntryOutcome outcome;
    try {
        PinnedFile pinned;
        PageSource* page = nullptr;
        // Found through its folder's handle, so that everything after happens to this file. A
        // file read ahead before an earlier entry's commit changed it is found anew.
        std::optional<ReadyFile> ready = alone ? std::nullopt : ahead_.take(file);
        if (ready)
            outcome.error = reader_.open(std::move(*ready), pinned, page);
        else
            outcome.error = reader_.open(file.nativePath, FileIdentity{}, &folders_, pinned, page);
        if (!outcome.error) {
            outcome.file = identityOf(pinned.info);
            outcome.asRead = pinned.info;
            outcome.readOnly = (pinned.info.st_mode & S_IWUSR) == 0;
            FileIdentity first = outcome.file;
            if (!alone)
                outcome.reached = reached_.reach(pinned, first);
            // A path that leads to another file than the one listed is refused, unless this run
            // replaced the listed file by it.
            if (file.identity.known() && file.identity != outcome.file && file.identity != first) {
                outcome.error = replacedSinceListed();
                outcome.reached = Reached::FirstTime;
            }
            // The ticks hold for the file as the preview read it, and for nothing else.
            if (!outcome.error && ticked && !sameContent(ticked->asPreviewed, pinned.info)) {
                outcome.error = changedWhileRead();
                outcome.reached = Reached::FirstTime;
            }
        }
        if (!outcome.error && outcome.reached == Reached::FirstTime) {
            if (rewriter)
                rewriter->begin(pinned, reader_.fd(), reader_.asOpened(),
                                {file.path.toStdString(), 0, false});
            // Streamed through the reader's one buffer: no file, however large, is held whole.
            Ticks ticks(ticked);
            static_cast<RuleOutcome&>(outcome) =
                function_(*page, *prepared_, rewriter, listener, ticked ? &ticks : nullptr);
            std::uint64_t readChecksum = 0;
            // New content made from a file that someone else changed meanwhile is not kept. The
            // content's checksum is taken first: the check after it vouches for it.
            if (!outcome.error && outcome.changed) {
                const std::optional<std::uint64_t> checksum = reader_.contentChecksum();
                if ((outcome.error = reader_.checkIntact()) || !checksum)
                    outcome.changed = false;
                else
                    readChecksum = *checksum;
                if (!outcome.error && !checksum)
                    outcome.error = systemError("Die Datei lässt sich nicht lesen", EIO);
            }
            if (!outcome.error && then)
                outcome.error = (*then)(*page, outcome);
            // The new content joins the rewriter's batch while its source is still open.
            if (rewriter && !outcome.error && outcome.changed)
                outcome.error = rewriter->finish(readChecksum);
            if (outcome.error || outcome.changed)
                reached_.note(pinned, readChecksum);
        }
    } catch (const std::bad_alloc&) {
        static_cast<RuleOutcome&>(outcome) = RuleOutcome{};
        outcome.error = outOfMemory();
    }
    if (outcome.error)
        outcome.changed = false;
    if (rewriter && !outcome.changed)
        rewriter->discard(); // it may have received the whole, identical text
    reader_.release();
    return outcome;
}

} // namespace korvalin
