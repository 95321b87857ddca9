#include "FileRewriter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalin {

namespace {

constexpr const char* kCannotOpen = "Die Datei lässt sich nicht öffnen";
constexpr const char* kCannotCreate = "Im Ordner der Datei lässt sich keine Datei anlegen";
constexpr const char* kCannotWrite = "Die Datei lässt sich nicht schreiben";
constexpr const char* kCannotKeepMode = "Die Zugriffsrechte der Datei lassen sich nicht übernehmen";
constexpr const char* kCannotReplace = "Die Datei lässt sich nicht ersetzen";

constexpr std::string_view kTemporaryEnd = ".korvalin-XXXXXX";

} // namespace

FileRewriter::FileRewriter(Limits limits) : limits_(limits) {}

FileRewriter::~FileRewriter() {
    abandon();
}

void FileRewriter::begin(const std::string& path) {
    discard();
    path_.assign(path);
}

bool FileRewriter::fail(const char* what, int number) {
    failure_ = systemError(what, number);
    return false;
}

bool FileRewriter::createTemporary() {
    // The new content replaces what the path finally names, so that a link stays a link.
    struct stat info {};
    if (::lstat(path_.c_str(), &info) != 0)
        return fail(kCannotOpen, errno);
    current_.target.assign(path_);
    if (S_ISLNK(info.st_mode)) {
        char* resolved = ::realpath(path_.c_str(), nullptr);
        if (resolved == nullptr)
            return fail(kCannotOpen, errno);
        current_.target.assign(resolved);
        std::free(resolved);
        if (::stat(current_.target.c_str(), &info) != 0)
            return fail(kCannotOpen, errno);
    }

    // ".<name>.korvalin-XXXXXX" beside the file; a long name is shortened (at a character
    // boundary) so that the temporary name stays within the limit of the file system.
    const std::string& target = current_.target;
    const std::size_t nameStart = target.rfind('/') + 1; // 0 when there is no folder
    std::size_t nameLength = target.size() - nameStart;
    const std::size_t room = NAME_MAX - 1 - kTemporaryEnd.size();
    if (nameLength > room) {
        nameLength = room;
        while (nameLength > 0 &&
               (static_cast<unsigned char>(target[nameStart + nameLength]) & 0xC0) == 0x80)
            --nameLength;
    }
    std::string& temporary = current_.temporary;
    temporary.assign(target, 0, nameStart);
    temporary += '.';
    temporary.append(target, nameStart, nameLength);
    temporary += kTemporaryEnd;
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(kCannotCreate, errno);

    // Owner and group as before where the system allows it, else at least the group; then
    // the permission bits (after the owner, which may clear set-id bits), writable by the
    // owner.
    if (::fchown(fd, info.st_uid, info.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
    if (::fchmod(fd, (info.st_mode & 07777) | S_IWUSR) != 0) {
        const int number = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(kCannotKeepMode, number);
    }
    current_.fd = fd;
    current_.device = info.st_dev;
    return true;
}

bool FileRewriter::write(std::string_view bytes) {
    if (failure_)
        return false;
    if (bytes.empty())
        return true;
    if (current_.fd < 0 && !createTemporary())
        return false;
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
    // Start the writeback now, so that the sync at commit() finds most of it done.
    ::sync_file_range(current_.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    pendingBytes_ += currentBytes_;
    pending_.push_back(std::move(current_));
    current_ = Pending{};
    currentBytes_ = 0;
    return std::nullopt;
}

void FileRewriter::throwAway(Pending& pending) {
    if (pending.fd >= 0) {
        ::close(pending.fd);
        ::unlink(pending.temporary.c_str());
        pending.fd = -1;
    }
}

void FileRewriter::discard() {
    throwAway(current_);
    currentBytes_ = 0;
    failure_.reset();
}

bool FileRewriter::batchFull() const {
    return pending_.size() >= limits_.files || pendingBytes_ >= limits_.bytes;
}

void FileRewriter::commit(const CommitReport& report) {
    std::vector<Pending> batch;
    batch.swap(pending_);
    pendingBytes_ = 0;
    // One sync for the batch, of each file system it touches, before any file is put in
    // place; a sync per file would cost a flush of the disk's cache each. The fd opened
    // first on a file system also hears of a write error of any later file there.
    std::vector<std::pair<dev_t, int>> syncs; // the device, and the sync's errno or 0
    for (const Pending& pending : batch) {
        const auto same = [&](const auto& sync) { return sync.first == pending.device; };
        if (std::none_of(syncs.begin(), syncs.end(), same))
            syncs.emplace_back(pending.device, ::syncfs(pending.fd) == 0 ? 0 : errno);
    }
    std::size_t i = 0;
    while (i < batch.size()) {
        Pending& pending = batch[i];
        std::optional<FileError> error;
        for (const auto& [device, number] : syncs) {
            if (device == pending.device && number != 0)
                error = systemError(kCannotWrite, number);
        }
        if (::close(pending.fd) != 0 && !error && errno != EINTR)
            error = systemError(kCannotWrite, errno);
        pending.fd = -1;
        if (!error && ::rename(pending.temporary.c_str(), pending.target.c_str()) != 0)
            error = systemError(kCannotReplace, errno);
        if (error)
            ::unlink(pending.temporary.c_str());
        if (!report(i++, error))
            break;
    }
    for (; i < batch.size(); ++i)
        throwAway(batch[i]);
}

void FileRewriter::abandon() {
    for (Pending& pending : pending_)
        throwAway(pending);
    pending_.clear();
    pendingBytes_ = 0;
    discard();
}

} // namespace korvalin
