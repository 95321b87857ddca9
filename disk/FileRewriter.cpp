#include "FileRewriter.h"

#include "FileAttributes.h"
#include "TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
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

constexpr long kExt4Magic = 0xEF53;
constexpr long kXfsMagic = 0x58465342;

FileError inUseElsewhere() {
    return FileError{"Die Datei wird gerade von einem anderen Programm bearbeitet", EAGAIN};
}

// Whether an ext2/3/4 file system keeps a journal: only then does one journal commit make the
// renames of a batch durable after its data. Asked once per device.
bool ext4HasJournal(dev_t device) {
    static std::mutex mutex;
    static std::map<dev_t, bool> known;
    const std::lock_guard lock(mutex);
    if (const auto it = known.find(device); it != known.end())
        return it->second;
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(device), minor(device));
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    bool journal = false;
    if (length > 0) {
        target[length] = '\0';
        const std::string_view path(target);
        const std::string name(path.substr(path.rfind('/') + 1));
        struct stat info {};
        journal = ::stat(("/proc/fs/jbd2/" + name + "-8").c_str(), &info) == 0;
    }
    known.emplace(device, journal);
    return journal;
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

void FileRewriter::begin(const PinnedFile& file, int source, const struct stat& asRead) {
    discard();
    current_.folder = file.folder;
    current_.path = file.path;
    current_.name = file.name;
    hash_ = ContentHash{};
    current_.asRead = asRead;
    source_ = source;
    if (swept_.insert(file.folder->identity()).second)
        sweepLeftovers(*file.folder);
}

bool FileRewriter::fail(const char* what, int number) {
    failure_ = systemError(what, number);
    return false;
}

bool FileRewriter::createTemporary() {
    if (!current_.folder)
        return fail(kCannotCreate, EBADF);
    const int folder = current_.folder->fd();
    int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        fd = -1;
    }
    // A file system without unnamed files gets a named one, locked so that no other run takes
    // it for a leftover.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        current_.temporary = temporaryName(current_.name);
        fd = ::openat(folder, current_.temporary.c_str(),
                      O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            current_.temporary.clear();
            if (errno != EEXIST)
                return fail(kCannotCreate, errno);
        } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd); // someone took it for a leftover: it is going
            fd = -1;
            current_.temporary.clear();
        }
    }
    if (fd < 0)
        return fail(kCannotCreate, EEXIST);
    current_.fd = fd;

    current_.durability = durabilityOf(fd, *current_.folder);
    return takeOver(current_.asRead, source_, true);
}

bool FileRewriter::takeOver(const struct stat& from, int attributes, bool ownerWritable) {
    // Owner and group as before where the system allows it, else at least the group; then
    // the attributes and the permission bits (after the owner, which may clear set-id bits, and
    // after the ACL, which sets them too).
    const int fd = current_.fd;
    if (::fchown(fd, from.st_uid, from.st_gid) != 0)
        (void)!::fchown(fd, static_cast<uid_t>(-1), from.st_gid);
    if (attributes >= 0) {
        if (const int number = copyAttributes(attributes, fd))
            return fail(kCannotKeepAttributes, number);
    }
    if (::fchmod(fd, (from.st_mode & 07777) | (ownerWritable ? S_IWUSR : 0)) != 0)
        return fail(kCannotKeepMode, errno);
    return true;
}

bool journalledInOrder(int fd) {
    struct statfs system {};
    struct stat info {};
    return ::fstatfs(fd, &system) == 0 && ::fstat(fd, &info) == 0 &&
           (system.f_type == kXfsMagic ||
            (system.f_type == kExt4Magic && ext4HasJournal(info.st_dev)));
}

FileRewriter::Durability FileRewriter::durabilityOf(int fd, const FolderHandle& folder) {
    const std::uint64_t device = folder.identity().device;
    if (const auto known = durabilities_.find(device); known != durabilities_.end())
        return known->second;
    const Durability durability =
        journalledInOrder(fd) ? Durability::OwnDataThenJournal : Durability::EachFile;
    durabilities_.emplace(device, durability);
    return durability;
}

std::optional<FileError> FileRewriter::beginRestore(const PinnedFile& file,
                                                    const struct stat& asNow, int old,
                                                    bool sameFile) {
    discard();
    current_.folder = file.folder;
    current_.path = file.path;
    current_.name = file.name;
    current_.asRead = asNow;
    if (swept_.insert(file.folder->identity()).second)
        sweepLeftovers(*file.folder);
    struct stat kept {};
    if (::fstat(old, &kept) != 0)
        return systemError(kCannotWrite, errno);
    if (sameFile) {
        current_.fd = ::fcntl(old, F_DUPFD_CLOEXEC, 0);
        if (current_.fd < 0)
            return systemError(kCannotWrite, errno);
        current_.oldVersion = true;
        current_.durability = durabilityOf(current_.fd, *current_.folder);
    } else {
        if (!createTemporary() || !takeOver(kept, old, false))
            return finish();
        char buffer[64 * 1024];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(old, buffer, sizeof buffer, at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failure_ = systemError("Die alte Fassung der Datei lässt sich nicht lesen", errno);
                break;
            }
            if (got == 0 || !write(std::string_view(buffer, static_cast<std::size_t>(got))))
                break;
            at += got;
        }
        const struct timespec times[2] = {kept.st_atim, kept.st_mtim};
        if (!failure_ && ::futimens(current_.fd, times) != 0)
            failure_ = systemError(kCannotWrite, errno);
    }
    return finish();
}

bool FileRewriter::write(std::string_view bytes) {
    if (failure_)
        return false;
    if (bytes.empty())
        return true;
    if (current_.fd < 0 && !createTemporary())
        return false;
    if (keeper_)
        hash_.add(bytes);
    while (!bytes.empty()) {
        const ssize_t done = ::write(current_.fd, bytes.data(), bytes.size());
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return fail(kCannotWrite, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
        currentBytes_ += static_cast<std::size_t>(done);
    }
    return true;
}

FileError FileRewriter::failure() const {
    return failure_ ? *failure_ : systemError(kCannotWrite, EIO);
}

std::optional<FileError> FileRewriter::finish() {
    // An empty new content has had no write that would have created the file.
    if (!failure_ && current_.fd < 0)
        createTemporary();
    if (failure_) {
        const FileError error = *failure_;
        discard();
        return error;
    }
    // Start the writeback now, so that the wait at commit() finds most of it done.
    ::sync_file_range(current_.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    current_.checksum = hash_.value();
    pendingBytes_ += currentBytes_;
    pending_.push_back(std::move(current_));
    current_ = Pending{};
    currentBytes_ = 0;
    source_ = -1;
    return std::nullopt;
}

void FileRewriter::closeOld(Pending& pending) {
    if (pending.old >= 0) {
        ::close(pending.old);
        pending.old = -1;
    }
}

void FileRewriter::throwAway(Pending& pending) {
    if (pending.fd >= 0) {
        ::close(pending.fd);
        pending.fd = -1;
    }
    closeOld(pending);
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

bool FileRewriter::batchFull() const {
    return pending_.size() >= limits_.files || pendingBytes_ >= limits_.bytes;
}

void FileRewriter::waitForData(Pending& pending) {
    if (pending.oldVersion)
        return; // on the disk for long
    const int done = pending.durability == Durability::OwnDataThenJournal
                         ? ::sync_file_range(pending.fd, 0, 0,
                                             SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                 SYNC_FILE_RANGE_WAIT_AFTER)
                         : ::fdatasync(pending.fd);
    if (done != 0)
        pending.error = systemError(kCannotWrite, errno);
}

std::optional<FileError> FileRewriter::checkOld(Pending& pending) {
    const int folder = pending.folder->fd();
    if (pending.temporary.empty()) {
        if (const int number = nameTemporary(pending.fd, folder, pending.name, pending.temporary))
            return systemError(kCannotReplace, number);
    }
    // The name must still lead to the very file that was read, as it was read: an editor that
    // saved it meanwhile, a link or another file put in its place, are never overwritten.
    pending.old = ::openat(folder, pending.name.c_str(),
                           O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (pending.old < 0)
        return errno == ENOENT || errno == ELOOP ? changedWhileRead()
                                                 : systemError(kCannotReplace, errno);
    struct stat before {};
    if (::fstat(pending.old, &before) != 0 || !sameContent(before, pending.asRead))
        return changedWhileRead();
    // A program that holds an exclusive lock on the file is writing it.
    if (::flock(pending.old, LOCK_SH | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? inUseElsewhere() : systemError(kCannotReplace, errno);
    return std::nullopt;
}

void FileRewriter::keepOld(std::size_t index, Pending& pending) {
    struct stat now {};
    if (!keeper_ || ::fstat(pending.fd, &now) != 0)
        return;
    keeper_->keep(
        {index, pending.path, pending.old, pending.asRead, pending.fd, now, pending.checksum});
}

std::optional<FileError> FileRewriter::swapIn(Pending& pending) {
    const int folder = pending.folder->fd();
    const char* temporary = pending.temporary.c_str();
    const char* name = pending.name.c_str();
    if (::renameat2(folder, temporary, folder, name, RENAME_EXCHANGE) == 0) {
        // Swapped: what went out must be the file that was checked, unchanged since. Otherwise
        // (a save in the moment between the check and the swap) it goes back.
        struct stat out {
        }, now{};
        if (::fstatat(folder, temporary, &out, AT_SYMLINK_NOFOLLOW) != 0 ||
            out.st_dev != pending.asRead.st_dev || out.st_ino != pending.asRead.st_ino ||
            ::fstat(pending.old, &now) != 0 || now.st_size != pending.asRead.st_size ||
            now.st_mtim.tv_sec != pending.asRead.st_mtim.tv_sec ||
            now.st_mtim.tv_nsec != pending.asRead.st_mtim.tv_nsec) {
            if (::renameat2(folder, temporary, folder, name, RENAME_EXCHANGE) == 0)
                ::unlinkat(folder, temporary, 0);
            pending.temporary.clear(); // whatever lies there now is not ours to remove
            return changedWhileRead();
        }
        // Let go of the old file before its last name goes: a file still held open when it is
        // unlinked costs the file system an orphan to keep and to clear.
        closeOld(pending);
        ::unlinkat(folder, temporary, 0);
    } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        // A file system that cannot swap: the check was the last moment.
        closeOld(pending);
        if (::renameat(folder, temporary, folder, name) != 0)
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
        const int fd = pending.folder->readable() ? pending.folder->fd() : pending.fd;
        if (::fsync(fd) != 0) {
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

    std::size_t next = 0;
    bool goOn = true;
    while (goOn && next < batch.size()) {
        // Files are put in place up to the next failure; their renames made durable; then
        // everything so far is reported in order, so that a "stop" after a failure leaves the
        // rest as it was.
        // Each checked and its old version kept (and made durable) before any is swapped in.
        std::size_t at = next;
        for (; at < batch.size(); ++at) {
            Pending& pending = batch[at];
            if (!pending.error)
                pending.error = checkOld(pending);
            if (pending.error)
                break;
            keepOld(at, pending);
        }
        if (keeper_ && at > next)
            keeper_->makeDurable();
        std::vector<std::size_t> placed;
        for (std::size_t index = next; index < at; ++index) {
            Pending& pending = batch[index];
            pending.error = swapIn(pending);
            if (keeper_)
                keeper_->replaced(index, !pending.error);
            if (pending.error) {
                // Its check passed a moment ago, so the failure is the file's own; the files
                // after it are still put in place, and it is reported in its turn.
                continue;
            }
            placed.push_back(index);
        }
        makeRenamesDurable(batch, placed);
        // A file in place is reported whatever was said before: it has been replaced; so is
        // one whose swap failed after its check, in the order of the batch.
        for (std::size_t index = next; index < at; ++index) {
            throwAway(batch[index]);
            if (!report(index, batch[index].error))
                goOn = false;
        }
        if (at < batch.size()) {
            throwAway(batch[at]);
            if (goOn && !report(at, batch[at].error))
                goOn = false;
        }
        next = at + 1;
    }
    for (; next < batch.size(); ++next)
        throwAway(batch[next]);
}

void FileRewriter::abandon() {
    for (Pending& pending : pending_)
        throwAway(pending);
    pending_.clear();
    pendingBytes_ = 0;
    discard();
}

} // namespace korvalin
