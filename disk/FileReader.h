#pragma once

#include "PinnedFile.h"
#include "ReadWrite.h"
#include "UniqueFd.h"
#include "engine/FileError.h"
#include "engine/PageSource.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace korvalin {

// A file found and opened before its turn, and read whole when it fits one window.
struct ReadyFile {
    PinnedFile pinned; // pinned.info: what the open handle showed right after opening
    UniqueFd fd;
    bool whole = false;
    std::string_view bytes; // the whole file when `whole`
};

// Reads files for the rules: front to back through a window in one buffer that is reused from
// file to file, so that a file of any size costs no more memory than that and no page of fresh
// memory for a copy.
//
// Only regular files are read: a device, FIFO or socket is refused unread (opened at most, and
// never in a way that blocks), so that nothing can block or run forever. After the rule has run
// (and before its output is kept), ask checkIntact(): a file that someone else changed meanwhile
// is a failure.
class FileReader {
public:
    FileReader();
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Pins the file at `path` (the file system's own bytes, followed through links) as
    // openPinnedFile() does and opens it for the rules to read through a window. `page` stays
    // valid until the next open(), release() or the reader's end.
    std::optional<FileError> open(std::string_view path, const FileIdentity& listed,
                                  FolderCache* cache, PinnedFile& pinned, PageSource*& page);
    // Takes over a file found, opened and perhaps read whole ahead of its turn (its handle
    // included); the bytes it holds must stay valid until release().
    std::optional<FileError> open(ReadyFile&& ready, PinnedFile& pinned, PageSource*& page);
    // The same for a path whose file was not listed.
    std::optional<FileError> open(const std::string& path, PageSource*& page);

    // The failure "Die Datei wurde während des Lesens verändert" when the file last opened
    // was changed while it was read: its size or times are no longer those it had when opened.
    std::optional<FileError> checkIntact() const;

    // The checksum of the content of the file last opened, as the rules read it: ask before
    // checkIntact(), which then vouches that the file did not change in between. A file read
    // whole already costs no read; nothing when it cannot be read.
    std::optional<std::uint64_t> contentChecksum() const;

    // The open file, and what it looked like when it was opened; only while it is open.
    int fd() const;
    const struct stat& asOpened() const;

    // Closes the file last opened.
    void release();

private:
    // Reads the open `fd` from now on, or `whole` when it was read already.
    std::optional<FileError> adopt(UniqueFd fd, const struct stat& info,
                                   const std::string_view* whole, PageSource*& page);

    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    class OpenFile;
    std::unique_ptr<OpenFile> open_;
};

} // namespace korvalin
