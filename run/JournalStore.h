#pragma once

#include "disk/FileIdentity.h"
#include "disk/UniqueFd.h"
#include "engine/RuleTypes.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvalin {

// The journals of the runs, one folder each, below the user's data folder
// ($XDG_DATA_HOME/Korvalin/Journal).
QString defaultJournalFolder();

// What a run's journal says of the run.
struct JournalHeader {
    QDateTime started;
    ReplaceMode mode = ReplaceMode::TextAndHtml;
    CaseRule caseRule = CaseRule::IgnoreCase;
    QString search;
    QString replacement;
};

// How the old version of a file was kept.
enum class KeptAs {
    Link,    // the old file itself, by a hard link (same file system)
    Copy,    // a copy with its owner, permission bits, attributes and times
    Nothing, // it could not be kept (journals of earlier versions only: today such a file is
             // not replaced)
};

// One file a run replaced (or meant to replace), as its journal tells it.
struct JournalFile {
    int number = 0;   // in the journal, from 1; also the kept file's name
    std::string path; // as the run reached it (the file system's bytes)
    KeptAs kept = KeptAs::Nothing;
    std::string notKept; // why, when nothing was kept (UTF-8)
    FileIdentity old;    // the file the run replaced
    std::uint64_t oldSize = 0;
    FileIdentity written; // the new file the run put in place
    std::uint64_t writtenSize = 0;
    std::uint64_t checksum = 0; // of what the run wrote
    FileIdentity folder;        // the file's own folder; unknown in journals of earlier versions
    // Another name of a file the run replaced through an earlier entry (a hard link): it went
    // with that file, and the run counted it there.
    bool otherName = false;
    // Whether the swap happened: the journal is durable before it, and says so after it. A
    // file the journal leaves open may have been replaced or not; its content tells.
    enum class Outcome { Open, Replaced, Failed } outcome = Outcome::Open;
};

// A run's journal, read back.
struct Journal {
    QString folder;   // the run's folder, for the eye
    std::string name; // of the run's folder in the store
    JournalHeader header;
    std::vector<JournalFile> files;
    // The numbers of the files an earlier undo gave back already.
    std::set<int> undone;
    // Why the journal cannot be trusted (its manifest cut short, or not what its seal says);
    // empty for a sound one. Nothing of a damaged journal is restored or deleted by an undo.
    QString damage;
};

// Whether an undo still has to take the file back: it neither failed in the run nor was given back
// by an earlier undo.
bool isLeft(const Journal& journal, const JournalFile& file);
// The number of such files, counted as the run counted them (another name of a file not again).
int filesToTakeBack(const Journal& journal);

// The journals below a folder. Every folder and file in it is reached through the data folder's
// handle, and no link is ever followed: the store lies in the user's folder, which other programs
// can change.
class JournalStore {
public:
    explicit JournalStore(QString root = defaultJournalFolder()) : root_(std::move(root)) {}
    const QString& root() const { return root_; }
    // The folder that holds the journal folder: the user's data folder, with the runs' lock.
    QString dataFolder() const;

    // The newest journal with files left to take back (a damaged one included, so that the undo
    // can say so); nothing when there is none.
    std::optional<Journal> newest() const;
    // Whether there may be a run to take back, without reading its journal.
    bool hasJournal() const;
    // Keeps the newest `runs` journals, holding no more than `keptBytes` of old versions, linked
    // or copied (the oldest go first), and removes journals whose run replaced nothing. Only
    // while the runs' lock is held.
    void prune(int runs = 20, std::uint64_t keptBytes = std::uint64_t{2} << 30) const;
    // Removes a journal: its run has been taken back, or the user discards it.
    void remove(const Journal& journal) const;
    // Notes in a journal that an undo gave these of its files back.
    void recordUndone(const Journal& journal, const std::vector<int>& numbers) const;

    // The journal folder, opened through the data folder's handle without following a link;
    // made first (with 0700) when `create`. An invalid handle when it cannot be opened.
    UniqueFd openRoot(bool create) const;
    // The name of the folder for a run that starts at `started`, in the journal folder `root`:
    // after every run's folder there, whatever the clock says, so that the newest run's is last.
    std::string newRunName(int root, const QDateTime& started) const;

private:
    std::vector<std::string> runNames(int root) const; // oldest first

    QString root_;
};

// Reads the journal of the run folder `name` in the journal folder `root`; nothing when it holds
// no journal, or one whose run replaced nothing (it never made a batch durable).
std::optional<Journal> readJournal(int root, const std::string& name, const QString& rootPath);

} // namespace korvalin
