#pragma once

#include "disk/FileRewriter.h"
#include "disk/FileIdentity.h"
#include "engine/RuleTypes.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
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
    Nothing, // it could not be kept: the file cannot be taken back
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
    // Whether the swap happened: the journal is durable before it, and says so after it. A
    // file the journal leaves open may have been replaced or not; its content tells.
    enum class Outcome { Open, Replaced, Failed } outcome = Outcome::Open;
};

// A run's journal, read back.
struct Journal {
    QString folder;
    JournalHeader header;
    std::vector<JournalFile> files;
};

// Writes a run's journal while the run commits: the keeper of its rewriter. Nothing is on the
// disk before the first file is kept, so a run that changes nothing leaves no journal. A
// journal that cannot be written (no space, no access) keeps nothing; the run goes on.
class RunJournal : public OldFileKeeper {
public:
    RunJournal(QString root, JournalHeader header);
    ~RunJournal() override;
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    void keep(const Replacement& replacement) override;
    void makeDurable() override;
    void replaced(std::size_t index, bool done) override;

    // The run's folder; empty until the first file was kept.
    const QString& folder() const { return folder_; }

private:
    bool open();
    KeptAs copyOld(int old, const struct stat& asOld, const std::string& name,
                   std::string& notKept);
    void append(const std::string& line);

    QString root_;
    JournalHeader header_;
    QString folder_;
    int folderFd_ = -1;
    int manifest_ = -1;
    bool failed_ = false;
    int files_ = 0;
    std::string unwritten_;              // lines not yet written to the manifest
    std::vector<int> copies_;            // made since the last makeDurable(), still open
    std::map<std::size_t, int> numbers_; // batch index -> journal number
};

// The journals below a folder.
class JournalStore {
public:
    explicit JournalStore(QString root = defaultJournalFolder()) : root_(std::move(root)) {}
    const QString& root() const { return root_; }

    // The newest journal whose run has not been taken back; nothing when there is none.
    std::optional<Journal> newest() const;
    // Whether there is a run to take back, without reading its journal.
    bool hasJournal() const;
    // Keeps the newest `runs` journals, holding no more than `keptBytes` of old versions, linked
    // or copied (the oldest go first).
    void prune(int runs = 20, std::uint64_t keptBytes = std::uint64_t{2} << 30) const;
    // Removes a journal whose run has been taken back.
    void remove(const Journal& journal) const;

private:
    QStringList runFolders() const; // oldest first

    QString root_;
};

// Reads a journal; nothing when its folder holds none that can be read.
std::optional<Journal> readJournal(const QString& folder);

// The content hash of an open file, read front to back; nothing when it cannot be read.
std::optional<std::uint64_t> checksumOf(int fd);

} // namespace korvalin
