#include "FolderScan.h"

#include "LongPaths.h"
#include "disk/FolderListing.h"
#include "engine/Utf8.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace korvalin {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Whether the listing's inode numbers are those a look at the file gives, on the file system of
// the open folder `fd`: then a regular file's identity costs no look of its own. Overlay, network
// and FUSE file systems may list other numbers than they report for the file.
bool listsTrueInodes(int fd) {
    struct statfs system {};
    if (::fstatfs(fd, &system) != 0)
        return false;
    switch (static_cast<unsigned long>(system.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // XFS
    case 0x9123683E: // Btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // F2FS
        return true;
    default:
        return false;
    }
}

} // namespace

std::string_view FoundFiles::folderOf(const File& file) const {
    const size_t begin = file.folder == 0 ? 0 : folderEnds_[file.folder - 1];
    return std::string_view(folders_).substr(begin, folderEnds_[file.folder] - begin);
}

std::string_view FoundFiles::nameOf(qsizetype index) const {
    const size_t begin = index == 0 ? 0 : files_[index - 1].nameEnd;
    return std::string_view(names_).substr(begin, files_[index].nameEnd - begin);
}

QString FoundFiles::at(qsizetype index) const {
    scratch_ = folderOf(files_[index]);
    scratch_ += nameOf(index);
    return QString::fromUtf8(scratch_.data(), static_cast<qsizetype>(scratch_.size()));
}

void FoundFiles::clear() {
    folders_.clear();
    folderEnds_.clear();
    names_.clear();
    files_.clear();
}

void FoundFiles::startFolder(std::string_view prefix) {
    folders_ += prefix;
    folderEnds_.push_back(folders_.size());
}

void FoundFiles::append(std::string_view name, const FileIdentity& identity) {
    names_ += name;
    files_.push_back({folderEnds_.size() - 1, names_.size(), identity});
}

bool FolderScan::ScanFolder(const QString& folder, bool reset) {
    if (reset) {
        found_.clear();
        visited_.clear();
    }
    return walk(QFile::encodeName(folder).toStdString(), false);
}

bool FolderScan::CensusFolder(std::string_view folder, bool reset, const Census& census) {
    if (reset)
        visited_.clear();
    census_ = &census;
    censusStopped_ = false;
    const bool through = walk(std::string(folder), !isUtf8(folder));
    census_ = nullptr;
    return through;
}

bool FolderScan::walk(std::string root, bool invalidName) {
    // One stack for the whole walk: taking the top each time gives the order of the
    // recursive walk (last-listed subfolder first, each subtree whole) without its depth.
    std::vector<Pending> pendingFolders{{std::move(root), 0, kNoParent, invalidName}};
    bool stopped = false;
    while (!pendingFolders.empty() && !stopped) {
        Pending next = std::move(pendingFolders.back());
        pendingFolders.pop_back();
        UniqueFd fd = openPending(next);
        // A folder that vanished, cannot be opened or is not one after all is skipped silently.
        if (fd.valid() && listFolder(std::move(fd), std::move(next), pendingFolders))
            stopped = censusStopped_ || !afterListing_();
    }
    closeBranch();
    return !stopped;
}

UniqueFd FolderScan::openPending(const Pending& folder) {
    if (folder.parentDepth == kNoParent) {
        closeBranch();
        return openLongPath(folder.path, kFolderFlags);
    }
    // The stack's order means that the folders on the branch up to the parent are this
    // folder's ancestors; the deeper ones are done.
    closeBranch(folder.parentDepth + 1);
    const int parent = branchFd(folder.parentDepth);
    if (parent < 0)
        return UniqueFd();
    return UniqueFd(::openat(parent, folder.path.c_str() + folder.nameStart, kFolderFlags));
}

int FolderScan::branchFd(size_t depth) {
    if (branch_[depth].fd.valid())
        return branch_[depth].fd.get();
    // Closed to stay within the limit: opened again by name from the nearest open ancestor
    // (the dropped folder's handle is never closed).
    size_t open = depth;
    while (!branch_[open].fd.valid()) {
        if (open == 0)
            return -1;
        --open;
    }
    for (size_t next = open + 1; next <= depth; ++next) {
        UniqueFd fd(::openat(branch_[next - 1].fd.get(), branch_[next].name.c_str(), kFolderFlags));
        if (!fd.valid())
            return -1;
        keepOpen(next, std::move(fd));
    }
    return branch_[depth].fd.get();
}

void FolderScan::keepOpen(size_t depth, UniqueFd fd) {
    const bool opened = fd.valid();
    branch_[depth].fd = std::move(fd);
    if (!opened || ++openCount_ <= kOpenFolderLimit)
        return;
    // The shallowest open folder below the dropped one is needed again last.
    for (size_t shallow = 1; shallow < branch_.size(); ++shallow) {
        if (branch_[shallow].fd.valid() && shallow != depth) {
            branch_[shallow].fd.reset();
            --openCount_;
            return;
        }
    }
}

void FolderScan::closeBranch(size_t keep) {
    while (branch_.size() > keep) {
        if (branch_.back().fd.valid())
            --openCount_;
        branch_.pop_back();
    }
}

bool FolderScan::listFolder(UniqueFd fd, Pending folder, std::vector<Pending>& pendingFolders) {
    struct stat st;
    // Without search permission the names can be listed but no entry's attributes read.
    if (::fstat(fd.get(), &st) != 0 || ::faccessat(fd.get(), ".", X_OK, AT_EACCESS) != 0 ||
        !visited_
             .insert({static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino)})
             .second)
        return false;
    const auto known = trueInodes_.find(st.st_dev);
    const bool trueInodes =
        known != trueInodes_.end()
            ? known->second
            : trueInodes_.emplace(st.st_dev, listsTrueInodes(fd.get())).first->second;
    const FolderListing dir = openListing(std::move(fd));
    if (!dir)
        return false;
    const size_t depth = folder.parentDepth == kNoParent ? 0 : folder.parentDepth + 1;
    std::string prefix = std::move(folder.path);
    std::string ownName = depth == 0 ? std::string() : prefix.substr(folder.nameStart);
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    if (!census_)
        found_.startFolder(prefix);
    bool hasSubfolders = false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        const bool hidden = name.front() == '.';
        const bool invalid = folder.invalidName || !isUtf8(name);
        // The fill leaves such names out; a census is told of them.
        if ((hidden || invalid) && (!census_ || name == "." || name == ".."))
            continue;
        unsigned char type = entry->d_type;
        FileIdentity identity;
        // The listing tells the type of most entries and, where it can be trusted, a regular
        // file's inode; links, and every entry on file systems that do not say (DT_UNKNOWN: XFS
        // without ftype, some NFS and FUSE mounts), need a look at the entry itself, and so does
        // a file whose identity is wanted where the listing's numbers cannot be trusted.
        if (type == DT_REG && trueInodes)
            identity = {static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(entry->d_ino)};
        else if (type == DT_UNKNOWN || type == DT_LNK ||
                 (type == DT_REG && wantsIdentity_ && wantsIdentity_(name))) {
            struct stat target;
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &target, 0) != 0)
                continue;
            type = S_ISDIR(target.st_mode) ? DT_DIR : S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
            identity = identityOf(target);
        }
        if (type == DT_DIR) {
            if (hidden)
                continue;
            pendingFolders.push_back({prefix + entry->d_name, prefix.size(), depth, invalid});
            hasSubfolders = true;
        } else if (!census_) {
            if (type == DT_REG)
                found_.append(name, identity);
        } else if (!(*census_)(prefix, name,
                               type != DT_REG ? Met::NotRegular
                               : hidden       ? Met::HiddenFile
                               : invalid      ? Met::InvalidName
                                              : Met::File)) {
            censusStopped_ = true;
            break;
        }
    }
    // The folder's handle stays open while its subfolders are entered from it.
    if (hasSubfolders) {
        branch_.resize(depth + 1);
        branch_[depth].name = std::move(ownName);
        keepOpen(depth, UniqueFd(::fcntl(::dirfd(dir.get()), F_DUPFD_CLOEXEC, 0)));
    }
    return true;
}

} // namespace korvalin
