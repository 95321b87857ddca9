#pragma once

#include "ContentHash.h"
#include "PinnedFile.h"
#include "engine/FileError.h"
#include "disk/FileIdentity.h"
#include "engine/OutputSink.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace korvalin {

// Whether the file system of the open file `fd` keeps a journal that writes data before the names
// that point to it (ext4 with a journal, XFS): then one journal commit makes a batch's renames
// durable after its data, and the data itself need only be written, not synced.
bool journalledInOrder(int fd);

// What a commit is about to replace, told to a keeper before the swap.
struct Replacement {
    std::size_t index;       // in the batch
    const std::string& path; // as it was pinned
    int old;                 // the old file, open for reading
    const struct stat& asOld;
    int now; // the new content, complete
    const struct stat& asNow;
    std::uint64_t checksum; // of the new content
};

// Keeps the old version of each file that a commit replaces, before it is replaced: the undo
// journal. Its failures are not the file's: the file is replaced all the same, it only cannot
// be taken back.
class OldFileKeeper {
public:
    virtual ~OldFileKeeper() = default;
    virtual void keep(const Replacement& replacement) = 0;
    // Once a batch, after every keep() and before the first swap.
    virtual void makeDurable() = 0;
    // After each swap: whether the file was replaced.
    virtual void replaced(std::size_t index, bool done) = 0;
};

// Rewrites files so that none is ever lost or left half written, one file at a time as the
// rules produce the new content, and so that a rewrite lands on the very file that was read,
// whatever else happens on the disk meanwhile.
//
// The new content goes to a file without a name in the file's own folder (reached through the
// folder's handle), created on the first write, so that a file that stays as it is costs
// nothing and a killed program leaves nothing behind. It takes the old file's owner where the
// system allows, its extended attributes and ACL, and its permission bits, made writable by
// the owner.
//
// A finished file waits in a batch. commit() waits until the batch's own data is on the disk,
// then, file by file, checks that the name still leads to the file as it was read and swaps
// the new content in, and makes the renames durable before it reports them. Until then the old
// file is whole, and abandon() throws the batch away.
class FileRewriter : public OutputSink {
public:
    struct Limits {
        std::size_t files;
        std::size_t bytes;
    };
    // 64 files or 64 MB, and never more open files than a quarter of the process's limit.
    static Limits defaultLimits();

    explicit FileRewriter(Limits limits = defaultLimits());
    ~FileRewriter() override;
    FileRewriter(const FileRewriter&) = delete;
    FileRewriter& operator=(const FileRewriter&) = delete;

    // The old version of every file goes to `keeper` before the file is replaced; none by
    // default.
    void setKeeper(OldFileKeeper* keeper) { keeper_ = keeper; }

    // Starts the next file: the pinned file, open for reading as `source` until finish(), and
    // what it looked like when it was opened. What write() receives from now on is its new
    // content. Throws away what an unfinished file received.
    void begin(const PinnedFile& file, int source, const struct stat& asRead);

    // Puts an old version back instead (an undo): `file` as it is now (`asNow`) is to become
    // `old` again. With `sameFile`, `old` is the very old file, kept by a hard link, and goes
    // back as it is; otherwise its content, owner, permission bits, attributes and times are
    // copied into a new file. The file then waits in the batch like any other.
    std::optional<FileError> beginRestore(const PinnedFile& file, const struct stat& asNow, int old,
                                          bool sameFile);
    bool write(std::string_view bytes) override;
    FileError failure() const override;

    // The new content is complete: the file joins the batch. On an error nothing of it is
    // kept and the old file stays as it is.
    std::optional<FileError> finish();
    // Throws away what the current file received; the old file stays as it is.
    void discard();

    bool batchFull() const;
    std::size_t pendingFiles() const { return pending_.size(); }
    const Limits& limits() const { return limits_; }

    // Told of each pending file in the order they were finished, by its index in the batch,
    // with its error if it could not be put in place. Returns false to throw the rest away;
    // files already in place are still told of.
    using CommitReport = std::function<bool(std::size_t, const std::optional<FileError>&)>;
    // Puts the pending files in place. A file is reported once its new content and its name
    // are on the disk; a file whose content may not have reached the disk, or whose name no
    // longer leads to the file as it was read, is reported with the error and stays as it is.
    void commit(const CommitReport& report);
    // Throws away every pending file and the current one; the old files stay as they are.
    void abandon();

private:
    // How a file system is made to keep what the batch wrote: by waiting for the batch's own
    // data and one journal commit (file systems whose journal keeps data before the names that
    // point to it), or by syncing each file and each folder.
    enum class Durability { OwnDataThenJournal, EachFile };

    struct Pending {
        int fd = -1;
        std::shared_ptr<FolderHandle> folder;
        std::string path;
        std::string name;
        struct stat asRead {};
        std::string temporary; // empty while the new content has no name
        Durability durability = Durability::EachFile;
        std::uint64_t checksum = 0;
        bool oldVersion = false; // an old file kept by a hard link, going back as it is
        int old = -1;            // the file being replaced, open and locked from its check on
        std::optional<FileError> error;
    };
    struct IdentityHash {
        std::size_t operator()(const FileIdentity& id) const {
            return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
        }
    };

    bool createTemporary();
    bool takeOver(const struct stat& from, int attributes, bool ownerWritable);
    // Asked of the file system once: every file of a folder lives where its folder does.
    Durability durabilityOf(int fd, const FolderHandle& folder);
    bool fail(const char* what, int number);
    static void waitForData(Pending& pending);
    static std::optional<FileError> checkOld(Pending& pending);
    void keepOld(std::size_t index, Pending& pending);
    static std::optional<FileError> swapIn(Pending& pending);
    static void makeRenamesDurable(std::vector<Pending>& batch,
                                   const std::vector<std::size_t>& placed);
    static void throwAway(Pending& pending);
    static void closeOld(Pending& pending);

    Limits limits_;
    OldFileKeeper* keeper_ = nullptr;
    ContentHash hash_; // of the current file's new content
    Pending current_;
    int source_ = -1;
    std::size_t currentBytes_ = 0;
    std::optional<FileError> failure_;
    std::vector<Pending> pending_;
    std::size_t pendingBytes_ = 0;
    // The folders whose leftovers were removed already.
    std::unordered_set<FileIdentity, IdentityHash> swept_;
    std::map<std::uint64_t, Durability> durabilities_; // by device
};

} // namespace korvalin
