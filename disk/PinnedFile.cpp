#include "PinnedFile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace korvalin {

namespace {

constexpr const char* kCannotOpen = "Die Datei lässt sich nicht öffnen";
constexpr const char* kCannotRead = "Die Datei lässt sich nicht lesen";
// As many links as the system itself follows in one lookup.
constexpr int kMaxLinks = 40;

// Opens a folder relative to `at` for reading, or only for lookups where reading is not allowed.
UniqueFd openFolderAt(int at, const char* path, bool& readable) {
    UniqueFd fd(::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    readable = fd.valid();
    if (!fd.valid() && errno == EACCES)
        fd.reset(::openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd;
}

std::optional<FileError> holdFolder(UniqueFd fd, bool readable,
                                    std::shared_ptr<FolderHandle>& folder) {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return systemError(kCannotOpen, errno);
    folder = std::make_shared<FolderHandle>(std::move(fd), readable, info);
    return std::nullopt;
}

// Splits a path into its folder and its last name ("." for a bare name).
void split(std::string_view path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        folder = ".";
        name.assign(path);
        return;
    }
    folder.assign(slash == 0 ? std::string_view("/") : path.substr(0, slash));
    name.assign(path.substr(slash + 1));
}

} // namespace

std::optional<FileError> openFolder(std::string_view path, std::shared_ptr<FolderHandle>& folder) {
    bool readable = false;
    if (path.size() < PATH_MAX) {
        UniqueFd fd = openFolderAt(AT_FDCWD, std::string(path).c_str(), readable);
        if (!fd.valid())
            return systemError(kCannotOpen, errno);
        return holdFolder(std::move(fd), readable, folder);
    }
    // Too long for one lookup: a piece at a time, each relative to the folder before it.
    UniqueFd at(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid())
        return systemError(kCannotOpen, errno);
    std::size_t from = path.find_first_not_of('/');
    while (from != std::string_view::npos && from < path.size()) {
        // The longest run of whole names that one lookup can take.
        std::size_t end = from;
        while (end < path.size()) {
            std::size_t next = path.find('/', end);
            if (next == std::string_view::npos)
                next = path.size();
            if (next - from >= PATH_MAX - 1 && end > from)
                break;
            end = next;
            if (end < path.size())
                ++end;
        }
        const std::string piece(path.substr(from, end - from));
        from = path.find_first_not_of('/', end);
        const bool last = from == std::string_view::npos;
        UniqueFd next =
            last ? openFolderAt(at.get(), piece.c_str(), readable)
                 : UniqueFd(::openat(at.get(), piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.valid())
            return systemError(kCannotOpen, errno);
        at = std::move(next);
    }
    return holdFolder(std::move(at), readable, folder);
}

FileError notRegularFile(mode_t mode) {
    if (S_ISDIR(mode))
        return systemError(kCannotRead, EISDIR);
    const char* kind = S_ISFIFO(mode)   ? "eine FIFO (benannte Pipe)"
                       : S_ISSOCK(mode) ? "ein Socket"
                                        : "eine Gerätedatei";
    return FileError{std::string("Das ist keine gewöhnliche Datei, sondern ") + kind, EINVAL};
}

FileError replacedSinceListed() {
    return FileError{"Unter dem Pfad liegt nicht mehr die Datei, die in die Liste eingetragen "
                     "wurde; ziehen Sie sie erneut in die Liste",
                     ESTALE};
}

FileError changedWhileRead() {
    return FileError{"Die Datei wurde während des Lesens verändert", EIO};
}

namespace {

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

// Looks at the name in the pinned folder without following a link. With `opened`, the name is
// opened for reading at once and looked at through the handle, which spares a lookup for every
// file: a link is not opened (O_NOFOLLOW), a FIFO does not block (O_NONBLOCK), and what is no
// regular file is closed unread.
bool lookAt(PinnedFile& pinned, UniqueFd* opened) {
    const int folder = pinned.folder->fd();
    if (opened) {
        UniqueFd fd(::openat(folder, pinned.name.c_str(), kReadFlags));
        if (fd.valid()) {
            if (::fstat(fd.get(), &pinned.info) != 0)
                return false;
            *opened = std::move(fd);
            return true;
        }
        // A link, a socket, or a device on a mount that forbids opening devices: told by name.
        if (errno != ELOOP && errno != ENXIO && errno != EACCES && errno != EPERM)
            return false;
    }
    return ::fstatat(folder, pinned.name.c_str(), &pinned.info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<FileError> pin(std::string_view path, const FileIdentity& listed, PinnedFile& pinned,
                             FolderCache* cache, UniqueFd* opened) {
    pinned = PinnedFile{};
    pinned.path.assign(path);
    std::string folderPath;
    split(path, folderPath, pinned.name);
    if (pinned.name.empty() || pinned.name == "." || pinned.name == "..")
        return systemError(kCannotRead, EISDIR);
    bool looked = false;
    if (cache && cache->folder && cache->path == folderPath) {
        pinned.folder = cache->folder;
        looked = lookAt(pinned, opened);
    }
    if (!looked) {
        // A folder that went away since it was kept is looked up anew.
        if (auto error = openFolder(folderPath, pinned.folder))
            return error;
        if (cache)
            *cache = {folderPath, pinned.folder};
        if (!lookAt(pinned, opened))
            return systemError(kCannotOpen, errno);
    }
    // A link as the last name is followed here, one step at a time, so that the file's own
    // folder is the one held; the link itself stays as it is. What it leads to is looked at
    // by name before it is opened: it may be a device anywhere.
    for (int links = 0; S_ISLNK(pinned.info.st_mode); ++links) {
        if (links == kMaxLinks)
            return systemError(kCannotOpen, ELOOP);
        std::string target(PATH_MAX, '\0');
        const ssize_t length =
            ::readlinkat(pinned.folder->fd(), pinned.name.c_str(), target.data(), target.size());
        if (length < 0)
            return systemError(kCannotOpen, errno);
        target.resize(static_cast<std::size_t>(length));
        std::string targetFolder;
        split(target, targetFolder, pinned.name);
        if (pinned.name.empty() || pinned.name == "." || pinned.name == "..")
            return systemError(kCannotRead, EISDIR);
        if (target.find('/') != std::string::npos) { // not in the same folder
            std::optional<FileError> error;
            if (target.front() == '/') {
                error = openFolder(targetFolder, pinned.folder);
            } else {
                bool readable = false;
                UniqueFd fd = openFolderAt(pinned.folder->fd(), targetFolder.c_str(), readable);
                error = !fd.valid() ? std::optional(systemError(kCannotOpen, errno))
                                    : holdFolder(std::move(fd), readable, pinned.folder);
            }
            if (error)
                return error;
        }
        if (!lookAt(pinned, nullptr))
            return systemError(kCannotOpen, errno);
    }
    if (!S_ISREG(pinned.info.st_mode))
        return notRegularFile(pinned.info.st_mode);
    if (listed.known() && identityOf(pinned.info) != listed)
        return replacedSinceListed();
    return std::nullopt;
}

} // namespace

std::optional<FileError> pinFile(std::string_view path, const FileIdentity& listed,
                                 PinnedFile& pinned, FolderCache* cache) {
    return pin(path, listed, pinned, cache, nullptr);
}

std::optional<FileError> openPinnedFile(std::string_view path, const FileIdentity& listed,
                                        PinnedFile& pinned, FolderCache* cache, UniqueFd& fd) {
    fd.reset();
    std::optional<FileError> error = pin(path, listed, pinned, cache, &fd);
    if (!fd.valid() && !error) {
        // Reached through a link, or its name could not be opened straight away: opened now,
        // and it must be what was looked at.
        fd.reset(::openat(pinned.folder->fd(), pinned.name.c_str(), kReadFlags));
        struct stat info {};
        if (!fd.valid())
            error = errno == ELOOP ? changedWhileRead() : systemError(kCannotOpen, errno);
        else if (::fstat(fd.get(), &info) != 0)
            error = systemError(kCannotOpen, errno);
        else if (!S_ISREG(info.st_mode) || info.st_dev != pinned.info.st_dev ||
                 info.st_ino != pinned.info.st_ino)
            error = changedWhileRead();
        else
            pinned.info = info;
    }
    if (error)
        fd.reset();
    return error;
}

bool sameContent(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace korvalin
