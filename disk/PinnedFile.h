#pragma once

#include "UniqueFd.h"
#include "disk/FileIdentity.h"
#include "engine/FileError.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace korvalin {

// An open folder. Everything the run does with a file after finding it (the read, the new
// content, the last check, the rename) goes through its folder's handle, so that a folder
// renamed or swapped for a link meanwhile cannot send a write anywhere else.
class FolderHandle {
public:
    FolderHandle(UniqueFd fd, bool readable, const struct stat& info)
        : fd_(std::move(fd)), readable_(readable), info_(info) {}

    int fd() const { return fd_.get(); }
    // False for a folder that may be searched but not listed: it was opened with O_PATH and
    // can be neither listed nor synced.
    bool readable() const { return readable_; }
    FileIdentity identity() const { return identityOf(info_); }

private:
    UniqueFd fd_;
    bool readable_;
    struct stat info_;
};

// Opens the folder at `path` (links in it followed, as any path lookup does). Paths longer
// than the system's limit are opened a piece at a time.
std::optional<FileError> openFolder(std::string_view path, std::shared_ptr<FolderHandle>& folder);

// A regular file, found by its name in an open folder. The name is never a link: a listed
// path that is a link is followed to the file it leads to, whose folder is then the one held.
struct PinnedFile {
    std::string path; // as it was pinned
    std::shared_ptr<FolderHandle> folder;
    std::string name;
    struct stat info {}; // as found
};

// The folder pinned last, kept for the next file of the same folder: a list holds a folder's
// files together, and its files then cost no lookup of the folder's path. A folder handle is
// as good for the second file as for the first: the file itself is still found by its name.
struct FolderCache {
    std::string path;
    std::shared_ptr<FolderHandle> folder;
};

// The failure of a path that leads to a folder, FIFO, socket or device instead of a regular file.
FileError notRegularFile(mode_t mode);
// The failure of an entry whose path leads to another file than at the fill.
FileError replacedSinceListed();
// The failure of a file that someone else changed between its read and its replacement.
FileError changedWhileRead();

// Finds the file that `path` (the file system's bytes) leads to now, through links as a
// path lookup follows them. Refused: a path that leads to no regular file, and one that
// leads to another file than `listed`, when that is known.
std::optional<FileError> pinFile(std::string_view path, const FileIdentity& listed,
                                 PinnedFile& pinned, FolderCache* cache = nullptr);
// Pins the file as pinFile() does and opens it for reading: `fd` is its open handle, and
// `pinned.info` what the handle showed. A name that is no link is opened
// straight away and looked at through the handle; a device or FIFO put in a listed page's place
// is then closed again unread.
std::optional<FileError> openPinnedFile(std::string_view path, const FileIdentity& listed,
                                        PinnedFile& pinned, FolderCache* cache, UniqueFd& fd);

// Whether the two looks at a file show the same content: same file, size and times.
bool sameContent(const struct stat& a, const struct stat& b);

} // namespace korvalin
