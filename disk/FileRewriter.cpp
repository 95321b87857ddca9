#include "FileRewriter.h"

#include "DiskCalls.h"
#include "FileCopy.h"
#include "ReadWrite.h"
#include "TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace korvalin {

namespace {

constexpr const char* kCannotCreate = "Im Ordner der Datei lässt sich keine Datei anlegen";
constexpr const char* kCannotWrite = "Die Datei lässt sich nicht schreiben";
constexpr const char* kCannotKeepMode = "Die Zugriffsrechte der Datei lassen sich nicht übernehmen";
constexpr const char* kCannotKeepAttributes =
    "Die erweiterten Attribute der Datei lassen sich nicht übernehmen";
constexpr const char* kCannotReplace = "Die Datei lässt sich nicht ersetzen";
constexpr const char* kNotDurable =
    "Die Datei wurde ersetzt, aber nicht sicher auf den Datenträger geschrieben";

FileError inUseElsewhere() {
    return FileError{"Die Datei wird gerade von einem anderen Programm bearbeitet", EAGAIN};
}

// Gives a file without a name one in its folder: ".<name>.korvalin-XXXXXX".
int nameTemporary(int fd, int folder, const std::string& name, std::string& temporary) {
    int number = EEXIST;
    for (int attempt = 0; attempt < 100 && number == EEXIST; ++attempt) {
        temporary = temporaryName(name);
        number = linkOpenFile(fd, folder, temporary);
    }
    if (number != 0)
        temporary.clear();
    return number;
}

FileError copyError(const CopyFailure& failure) {
    switch (failure.step) {
    case CopyFailure::Step::Attributes:
        return systemError(kCannotKeepAttributes, failure.number);
    case CopyFailure::Step::Mode:
        return systemError(kCannotKeepMode, failure.number);
    case CopyFailure::Step::Read:
        return systemError("Die alte Fassung der Datei lässt sich nicht lesen", failure.number);
    case CopyFailure::Step::Write:
    case CopyFailure::Step::Times:
        break;
    }
    return systemError(kCannotWrite, failure.number);
}

} // namespace

FileRewriter::Limits FileRewriter::defaultLimits() {
    Limits limits{64, std::size_t{64} << 20};
    // Each pending file holds its new content and, at worst, its folder open.
    struct rlimit open {};
    if (::getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur != RLIM_INFINITY)
        limits.files = std::clamp<std::size_t>(open.rlim_cur / 4 / 2, 1, limits.files);
    return limits;
}

FileRewriter::FileRewriter(Limits limits) : limits_(limits) {
    // A file size limit then fails the write with EFBIG, the file's own error, instead of
    // ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

FileRewriter::~FileRewriter() {
    abandon();
}

void FileRewriter::start(const PinnedFile& file, const struct stat& asRead, PendingLabel label) {
    discard();
    current_.folder = file.folder;
    current_.path = file.path;
    current_.name = file.name;
    current_.label = std::move(label);
    current_.asRead = asRead;
    hash_ = ContentHash{};
    if (swept_.insert(file.folder->identity()).second)
        sweepLeftovers(*file.folder);
}

void FileRewriter::begin(const PinnedFile& file, int source, const struct stat& asRead,
                         PendingLabel label) {
    start(file, asRead, std::move(label));
    source_ = source;
}

bool FileRewriter::fail(const char* what, int number) {
    failure_ = systemError(what, number);
    return false;
}

bool FileRewriter::createTemporary() {
    if (!current_.folder)
        return fail(kCannotCreate, EBADF);
    const int folder = current_.folder->fd();
    UniqueFd fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        fd.reset();
    // A file system without unnamed files gets a named one, locked so that no other run takes
    // it for a leftover.
    for (int attempt = 0; !fd.valid() && attempt < 100; ++attempt) {
        current_.temporary = temporaryName(current_.name);
        fd.reset(::openat(folder, current_.temporary.c_str(),
                          O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.valid()) {
            current_.temporary.clear();
            if (errno != EEXIST)
                return fail(kCannotCreate, errno);
        } else if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            fd.reset(); // someone took it for a leftover: it is going
            current_.temporary.clear();
        }
    }
    if (!fd.valid())
        return fail(kCannotCreate, EEXIST);
    current_.fd = std::move(fd);
    current_.durability = durabilityOf(current_.fd.get(), *current_.folder);
    if (source_ < 0)
        return true;
    if (const std::optional<CopyFailure> failure =
            takeOverLooks(source_, current_.asRead, current_.fd.get(), true)) {
        failure_ = copyError(*failure);
        return false;
    }
    return true;
}

FileRewriter::Durability FileRewriter::durabilityOf(int fd, const FolderHandle& folder) {
    const std::uint64_t device = folder.identity().device;
    if (const auto known = durabilities_.find(device); known != durabilities_.end())
        return known->second;
    const Durability durability =
        diskCalls().keepsOrder(fd) ? Durability::OwnDataThenJournal : Durability::EachFile;
    durabilities_.emplace(device, durability);
    return durability;
}

std::optional<FileError> FileRewriter::putExisting(int existing, std::uint64_t checksum) {
    current_.fd.reset(::fcntl(existing, F_DUPFD_CLOEXEC, 0));
    if (!current_.fd.valid())
        return systemError(kCannotWrite, errno);
    current_.content = Content::Existing;
    current_.durability = durabilityOf(current_.fd.get(), *current_.folder);
    current_.checksum = checksum;
    pending_.push_back(std::move(current_));
    current_ = Pending{};
    return std::nullopt;
}

std::optional<FileError> FileRewriter::beginRestore(const PinnedFile& file,
                                                    const struct stat& asNow,
                                                    std::uint64_t nowChecksum, int old,
                                                    bool sameFile, PendingLabel label) {
    start(file, asNow, std::move(label));
    current_.readChecksum = nowChecksum;
    if (sameFile)
        return putExisting(old, 0);
    struct stat kept {};
    if (::fstat(old, &kept) != 0)
        return systemError(kCannotWrite, errno);
    if (!createTemporary())
        return finish(nowChecksum);
    if (const std::optional<CopyFailure> failure = copyFaithfully(old, kept, current_.fd.get()))
        failure_ = copyError(*failure);
    currentBytes_ = static_cast<std::size_t>(kept.st_size);
    return finish(nowChecksum);
}

std::optional<FileError> FileRewriter::beginOtherName(const PinnedFile& file,
                                                      const struct stat& asNow,
                                                      std::uint64_t nowChecksum, int replacement,
                                                      std::uint64_t replacementChecksum,
                                                      PendingLabel label) {
    start(file, asNow, std::move(label));
    current_.readChecksum = nowChecksum;
    return putExisting(replacement, replacementChecksum);
}

bool FileRewriter::write(std::string_view bytes) {
    if (failure_)
        return false;
    if (bytes.empty())
        return true;
    if (!current_.fd.valid() && !createTemporary())
        return false;
    hash_.add(bytes);
    if (!writeAll(current_.fd.get(), bytes))
        return fail(kCannotWrite, errno);
    currentBytes_ += bytes.size();
    return true;
}

FileError FileRewriter::failure() const {
    return failure_ ? *failure_ : systemError(kCannotWrite, EIO);
}

std::optional<FileError> FileRewriter::finish(std::uint64_t readChecksum) {
    // An empty new content has had no write that would have created the file.
    if (!failure_ && !current_.fd.valid())
        createTemporary();
    if (failure_) {
        const FileError error = *failure_;
        discard();
        return error;
    }
    // Start the writeback now, so that the wait at commit() finds most of it done.
    ::sync_file_range(current_.fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    current_.readChecksum = readChecksum;
    if (current_.content == Content::Written)
        current_.checksum = hash_.value();
    pendingBytes_ += currentBytes_;
    pending_.push_back(std::move(current_));
    current_ = Pending{};
    currentBytes_ = 0;
    source_ = -1;
    return std::nullopt;
}

void FileRewriter::throwAway(Pending& pending) {
    pending.fd.reset();
    pending.old.reset();
    if (!pending.temporary.empty()) {
        ::unlinkat(pending.folder->fd(), pending.temporary.c_str(), 0);
        pending.temporary.clear();
    }
}

void FileRewriter::discard() {
    throwAway(current_);
    current_ = Pending{};
    currentBytes_ = 0;
    source_ = -1;
    failure_.reset();
}

bool FileRewriter::replacing(const FileIdentity& file) const {
    return std::ranges::any_of(
        pending_, [&](const Pending& pending) { return identityOf(pending.asRead) == file; });
}

bool FileRewriter::batchFull() const {
    return pending_.size() >= limits_.files || pendingBytes_ >= limits_.bytes;
}

void FileRewriter::waitForData(Pending& pending) {
    if (pending.content == Content::Existing)
        return; // on the disk for long: kept by a journal, or put in place by a commit before
    const int done = pending.durability == Durability::OwnDataThenJournal
                         ? diskCalls().writeBack(pending.fd.get())
                         : diskCalls().syncData(pending.fd.get());
    if (done != 0)
        pending.error = systemError(kCannotWrite, errno);
}

std::optional<FileError> FileRewriter::checkOld(Pending& pending) {
    const int folder = pending.folder->fd();
    // The name must still lead to the very file that was read, as it was read: an editor that
    // saved it meanwhile, a link or another file put in its place, are never overwritten.
    pending.old.reset(::openat(folder, pending.name.c_str(),
                               O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!pending.old.valid())
        return errno == ENOENT || errno == ELOOP ? changedWhileRead()
                                                 : systemError(kCannotReplace, errno);
    struct stat before {};
    if (::fstat(pending.old.get(), &before) != 0 || !sameContent(before, pending.asRead))
        return changedWhileRead();
    // A program that holds an exclusive lock on the file is writing it.
    if (::flock(pending.old.get(), LOCK_SH | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? inUseElsewhere() : systemError(kCannotReplace, errno);
    return std::nullopt;
}

void FileRewriter::keepOld(std::size_t index, Pending& pending) {
    if (!keeper_)
        return;
    struct stat now {};
    if (::fstat(pending.fd.get(), &now) != 0) {
        pending.error = systemError(kCannotReplace, errno);
        return;
    }
    pending.placed = identityOf(now);
    pending.error =
        keeper_->keep({index, pending.path, *pending.folder, pending.old.get(), pending.asRead,
                       pending.fd.get(), now, pending.checksum, pending.label});
}

// Whether the file that came out of a swap (the old file, still open) is the one that was
// checked, holding what was read. A swap changes its change time, and a write of the same
// size with the time put back changes nothing else: only the content can tell.
bool FileRewriter::stillAsRead(const Pending& pending) {
    struct stat out {};
    const int folder = pending.folder->fd();
    // The look by name is the look at the old file itself once it is the same inode: a second
    // look through the open file would tell nothing more.
    return ::fstatat(folder, pending.temporary.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 &&
           out.st_dev == pending.asRead.st_dev && out.st_ino == pending.asRead.st_ino &&
           out.st_size == pending.asRead.st_size &&
           out.st_mtim.tv_sec == pending.asRead.st_mtim.tv_sec &&
           out.st_mtim.tv_nsec == pending.asRead.st_mtim.tv_nsec &&
           checksumOf(pending.old.get(), static_cast<std::uint64_t>(out.st_size)) ==
               pending.readChecksum;
}

std::optional<FileError> FileRewriter::swapIn(Pending& pending) {
    const int folder = pending.folder->fd();
    // The new content gets a name only now, so that a kill leaves at most this one.
    if (pending.temporary.empty()) {
        if (const int number =
                nameTemporary(pending.fd.get(), folder, pending.name, pending.temporary))
            return systemError(kCannotReplace, number);
    }
    const char* temporary = pending.temporary.c_str();
    const char* name = pending.name.c_str();
    if (diskCalls().exchange(folder, temporary, name) == 0) {
        // What went out must be the file that was checked, unchanged since. Otherwise (a save
        // in the moment between the check and the swap) it goes back.
        if (!stillAsRead(pending)) {
            if (diskCalls().exchange(folder, temporary, name) == 0)
                ::unlinkat(folder, temporary, 0);
            pending.temporary.clear(); // whatever lies there now is not ours to remove
            return changedWhileRead();
        }
        // Let go of the old file before its last name goes: a file still held open when it is
        // unlinked costs the file system an orphan to keep and to clear.
        pending.old.reset();
        ::unlinkat(folder, temporary, 0);
    } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        // A file system that cannot swap: the check was the last moment.
        pending.old.reset();
        if (diskCalls().rename(folder, temporary, name) != 0)
            return systemError(kCannotReplace, errno);
    } else {
        return systemError(kCannotReplace, errno);
    }
    pending.temporary.clear();
    return std::nullopt;
}

void FileRewriter::makeRenamesDurable(std::vector<Pending>& batch,
                                      const std::vector<std::size_t>& placed) {
    // One journal commit per file system holds every rename of the batch when the journal
    // keeps the renames in order: then the folder of the last rename there is synced. Other
    // file systems sync each folder. A folder that cannot be opened for reading is synced
    // through the file itself.
    std::map<std::uint64_t, std::size_t> lastOnDevice;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>> folders;
    for (const std::size_t index : placed) {
        const Pending& pending = batch[index];
        const FileIdentity folder = pending.folder->identity();
        if (pending.durability == Durability::OwnDataThenJournal)
            lastOnDevice[folder.device] = index;
        folders[{folder.device, folder.inode}].push_back(index);
    }
    auto sync = [&](std::size_t index, const std::vector<std::size_t>& covered) {
        const Pending& pending = batch[index];
        const int fd = pending.folder->readable() ? pending.folder->fd() : pending.fd.get();
        if (diskCalls().syncFolder(fd) != 0) {
            const FileError error = systemError(kNotDurable, errno);
            for (const std::size_t other : covered)
                batch[other].error = error;
        }
    };
    for (const auto& [device, index] : lastOnDevice) {
        std::vector<std::size_t> covered;
        for (const std::size_t other : placed) {
            if (batch[other].durability == Durability::OwnDataThenJournal &&
                batch[other].folder->identity().device == device)
                covered.push_back(other);
        }
        sync(index, covered);
    }
    for (const auto& [folder, indexes] : folders) {
        std::vector<std::size_t> covered;
        for (const std::size_t index : indexes) {
            if (batch[index].durability == Durability::EachFile)
                covered.push_back(index);
        }
        if (covered.empty())
            continue;
        if (batch[covered.front()].folder->readable()) {
            sync(covered.front(), covered);
        } else {
            for (const std::size_t index : covered)
                sync(index, {index});
        }
    }
}

void FileRewriter::commit(const CommitReport& report) {
    std::vector<Pending> batch;
    batch.swap(pending_);
    pendingBytes_ = 0;
    // Every file's own data first, all of the batch at once: the writeback of each was
    // started when it was finished.
    for (Pending& pending : batch)
        waitForData(pending);

    auto tell = [&](Pending& pending) {
        FileIdentity placed;
        struct stat info {};
        if (!pending.error && pending.fd.valid())
            placed = pending.placed                              ? *pending.placed
                     : ::fstat(pending.fd.get(), &info) == 0 ? identityOf(info)
                                                              : FileIdentity{};
        const bool goOn = report(
            {pending.label, pending.error, identityOf(pending.asRead), placed, pending.checksum});
        throwAway(pending);
        return goOn;
    };
    std::size_t next = 0;
    bool goOn = true;
    while (goOn && next < batch.size()) {
        // Files are put in place up to the next failure; their renames made durable; then
        // everything so far is reported in order, so that a "stop" after a failure leaves the
        // rest as it was. Each is checked and its old version kept, and what was kept made
        // durable, before any of them is swapped in.
        std::size_t at = next;
        for (; at < batch.size(); ++at) {
            Pending& pending = batch[at];
            if (!pending.error)
                pending.error = checkOld(pending);
            if (!pending.error)
                keepOld(at, pending);
            if (pending.error)
                break;
        }
        if (keeper_ && at > next) {
            if (const std::optional<FileError> error = keeper_->makeDurable()) {
                for (std::size_t index = next; index < at; ++index)
                    batch[index].error = error;
            }
        }
        std::vector<std::size_t> placed;
        for (std::size_t index = next; index < at; ++index) {
            Pending& pending = batch[index];
            if (!pending.error)
                pending.error = swapIn(pending);
            if (keeper_)
                keeper_->replaced(index, !pending.error);
            // A failure here is the file's own; the files after it are still put in place, and
            // it is reported in its turn.
            if (!pending.error)
                placed.push_back(index);
        }
        makeRenamesDurable(batch, placed);
        // A file in place is reported whatever was said before: it has been replaced; so is
        // one whose swap failed after its check, in the order of the batch.
        for (std::size_t index = next; index < at; ++index) {
            if (!tell(batch[index]))
                goOn = false;
        }
        if (at < batch.size() && goOn && !tell(batch[at]))
            goOn = false;
        next = at + 1;
    }
    for (Pending& pending : batch)
        throwAway(pending);
}

void FileRewriter::abandon() {
    for (Pending& pending : pending_)
        throwAway(pending);
    pending_.clear();
    pendingBytes_ = 0;
    discard();
}

} // namespace korvalin
