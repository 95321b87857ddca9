#pragma once

#include "ContentHash.h"
#include "PinnedFile.h"
#include "UniqueFd.h"
#include "disk/FileIdentity.h"
#include "engine/FileError.h"
#include "engine/OutputSink.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace korvalin {

// How the caller names a pending file; the commit's report gives it back.
struct PendingLabel {
    std::string text; // the path as the caller shows it (UTF-8)
    int number = 0;   // the caller's own number for the file
    // Another name of a file whose new content went in through its first name (a hard link): it
    // goes with that file, and is not counted again.
    bool otherName = false;
};

// What a commit is about to replace, told to a keeper before the swap.
struct Replacement {
    std::size_t index;          // in the batch
    const std::string& path;    // as it was pinned
    const FolderHandle& folder; // the file's own folder, as held since the file was pinned
    int old;                    // the old file, open for reading
    const struct stat& asOld;
    int now; // the new content, complete
    const struct stat& asNow;
    std::uint64_t checksum; // of the new content
    const PendingLabel& label;
};

// Keeps the old version of each file that a commit replaces, before it is replaced: the undo
// journal. A file whose old version cannot be kept is not replaced: it fails with the keeper's
// error, and the commit goes on with the next.
class OldFileKeeper {
public:
    virtual ~OldFileKeeper() = default;
    virtual std::optional<FileError> keep(const Replacement& replacement) = 0;
    // Once for the files kept since the last call, before the first of them is swapped in:
    // what was kept is on the disk. An error fails all of them.
    virtual std::optional<FileError> makeDurable() = 0;
    // After each swap of a file kept (or made durable) before: whether it was replaced.
    virtual void replaced(std::size_t index, bool done) = 0;
};

// Rewrites files so that none is ever lost or left half written, one file at a time as the
// rules produce the new content, and so that a rewrite lands on the very file that was read,
// whatever else happens on the disk meanwhile.
//
// The new content goes to a file without a name in the file's own folder (reached through the
// folder's handle), created on the first write, so that a file that stays as it is costs
// nothing. It takes the old file's owner where the system allows, its extended attributes and
// ACL, and its permission bits, made writable by the owner. A file gets its name only right
// before its own swap, so a killed program leaves at most that one named file behind (a file
// system without unnamed files gives every pending file a name at once).
//
// A finished file waits in a batch. commit() waits until the batch's own data is on the disk,
// then, file by file, checks that the name still leads to the file as it was read, swaps the
// new content in and makes sure that what came out still holds what was read (else it goes
// back), and makes the renames durable before it reports them. Until then the old file is
// whole, and abandon() throws the batch away.
class FileRewriter : public OutputSink {
public:
    struct Limits {
        std::size_t files;
        std::size_t bytes;
    };
    // 64 files or 64 MB, and never more files than an eighth of the process's limit on open
    // files (each pending file may hold two).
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
    // content. `label` names the file in the commit's report. Throws away what an unfinished
    // file received.
    void begin(const PinnedFile& file, int source, const struct stat& asRead, PendingLabel label);

    // Puts an old version back instead (an undo): `file` as it is now (`asNow`, holding content
    // with the checksum `nowChecksum`) is to become `old` again. With `sameFile`, `old` is the
    // very old file, kept by a hard link, and goes back as it is; otherwise a faithful copy of
    // it (content, owner, permission bits, attributes, times) does. The file then waits in the
    // batch like any other.
    std::optional<FileError> beginRestore(const PinnedFile& file, const struct stat& asNow,
                                          std::uint64_t nowChecksum, int old, bool sameFile,
                                          PendingLabel label);

    // Puts a file that is in place already under another of its names (a hard link of a page
    // whose new content went in through its first name): `file` as it is now (`asNow`, holding
    // content with the checksum `nowChecksum`) is to become `replacement` (whose content has the
    // checksum `replacementChecksum`), so that the names stay one file. The label says it is
    // another name.
    std::optional<FileError> beginOtherName(const PinnedFile& file, const struct stat& asNow,
                                            std::uint64_t nowChecksum, int replacement,
                                            std::uint64_t replacementChecksum, PendingLabel label);

    bool write(std::string_view bytes) override;
    FileError failure() const override;

    // The new content is complete: the file joins the batch. `readChecksum` is the checksum of
    // the old content as it was read, which the old file must still hold when it is swapped
    // out. On an error nothing of it is kept and the old file stays as it is.
    std::optional<FileError> finish(std::uint64_t readChecksum);
    // Throws away what the current file received; the old file stays as it is.
    void discard();

    bool batchFull() const;
    std::size_t pendingFiles() const { return pending_.size(); }
    // Whether a pending file is to replace `file`: through another of its names, whose check
    // its swap would upset, the file is to wait for the next batch.
    bool replacing(const FileIdentity& file) const;
    const Limits& limits() const { return limits_; }

    // A pending file as the commit reports it, in the order the files were finished.
    struct Committed {
        const PendingLabel& label;
        const std::optional<FileError>& error; // none: it is in place
        FileIdentity replaced;                 // the file that was under its name
        FileIdentity placed;                   // the file now under its name
        std::uint64_t checksum;                // of its new content
    };
    // Returns false to throw the rest away; files already in place are still told of.
    using CommitReport = std::function<bool(const Committed&)>;
    // Puts the pending files in place. A file is reported once its new content and its name
    // are on the disk; a file whose content may not have reached the disk, whose name no
    // longer leads to the file as it was read, or whose old version could not be kept, is
    // reported with the error and stays as it is.
    void commit(const CommitReport& report);
    // Throws away every pending file and the current one; the old files stay as they are.
    void abandon();

private:
    // How a file system is made to keep what the batch wrote: by waiting for the batch's own
    // data and one journal commit (file systems whose journal keeps data before the names that
    // point to it), or by syncing each file and each folder.
    enum class Durability { OwnDataThenJournal, EachFile };
    // Where a pending file's new content comes from.
    enum class Content {
        Written,  // written by this rewriter into a new file
        Existing, // a file with names of its own, put in place as it is
    };

    struct Pending {
        UniqueFd fd;
        std::shared_ptr<FolderHandle> folder;
        std::string path;
        std::string name;
        PendingLabel label;
        struct stat asRead {};
        std::uint64_t readChecksum = 0;
        std::string temporary; // empty while the new content has no name
        Durability durability = Durability::EachFile;
        std::uint64_t checksum = 0;
        Content content = Content::Written;
        UniqueFd old; // the file being replaced, open and locked from its check on
        std::optional<FileIdentity> placed; // the new content's, once looked up
        std::optional<FileError> error;
    };
    struct IdentityHash {
        std::size_t operator()(const FileIdentity& id) const {
            return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
        }
    };

    void start(const PinnedFile& file, const struct stat& asRead, PendingLabel label);
    bool createTemporary();
    std::optional<FileError> putExisting(int existing, std::uint64_t checksum);
    // Asked of the file system once: every file of a folder lives where its folder does.
    Durability durabilityOf(int fd, const FolderHandle& folder);
    bool fail(const char* what, int number);
    static void waitForData(Pending& pending);
    static std::optional<FileError> checkOld(Pending& pending);
    void keepOld(std::size_t index, Pending& pending);
    static std::optional<FileError> swapIn(Pending& pending);
    static bool stillAsRead(const Pending& pending);
    static void makeRenamesDurable(std::vector<Pending>& batch,
                                   const std::vector<std::size_t>& placed);
    static void throwAway(Pending& pending);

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
