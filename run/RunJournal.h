#pragma once

#include "JournalStore.h"
#include "disk/ContentHash.h"
#include "disk/FileRewriter.h"
#include "disk/UniqueFd.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvalin {

// Writes a run's journal while the run commits: the keeper of its rewriter. Nothing is on the
// disk before the first file is kept, so a run that changes nothing leaves no journal.
//
// A file is replaced only once its old version and the manifest line that names it are on the
// disk: when they cannot be (no space, no access), the file fails with the reason and stays as it
// is. After each batch's lines are durable and before its swaps, the seal records the manifest's
// length and checksum, so that a manifest cut short or changed later is told from one whose run
// went no further.
class RunJournal : public OldFileKeeper {
public:
    RunJournal(const JournalStore& store, JournalHeader header);
    ~RunJournal() override;
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    std::optional<FileError> keep(const Replacement& replacement) override;
    std::optional<FileError> makeDurable() override;
    void replaced(std::size_t index, bool done) override;

    // Writes what is left (the outcomes of the last swaps) and seals it: the run is over.
    void finish();

    // The run's folder; empty until the first file was kept.
    const QString& folder() const { return folder_; }

private:
    std::optional<FileError> open();
    std::optional<FileError> copyOld(int old, const struct stat& asOld, const std::string& name);
    // Writes the lines not yet written and the seal over them, each synced (`syncEach`) or only
    // written to the disk (a journal that keeps order commits them with the batch's renames);
    // `syncFolder` syncs the run's folder, which commits the journal's own file system.
    std::optional<FileError> writeAndSeal(bool syncEach, bool syncFolder);
    std::optional<FileError> seal(bool syncEach, bool syncFolder);

    const JournalStore& store_;
    JournalHeader header_;
    QString folder_;
    UniqueFd root_;
    UniqueFd run_;
    UniqueFd manifest_;
    bool rootSynced_ = false;
    std::optional<FileError> broken_; // the journal can keep nothing more
    int files_ = 0;
    std::string unwritten_;              // lines not yet written to the manifest
    std::uint64_t written_ = 0;          // the manifest's length so far
    ContentHash checksum_;               // of the manifest so far
    std::vector<UniqueFd> copies_;       // made since the last makeDurable()
    std::map<std::size_t, int> numbers_; // batch index -> journal number
};

} // namespace korvalin
