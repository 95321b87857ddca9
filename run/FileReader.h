#pragma once

#include "engine/FileError.h"
#include "engine/PageSource.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvalin {

// Reads files for the rules. Only regular files are read (symbolic links followed): a device,
// FIFO or socket is refused before any read, so that nothing can block or run forever.
//
// Two ways to read a file:
// - open() gives it as a PageSource: the rules read it front to back through a window in one
//   buffer that is reused from file to file, so a file of any size costs no more memory than
//   that and no page of fresh memory for a copy. This is the fast way for every size.
// - read() gives the whole file as bytes: small files are read into the reused buffer, large
//   ones are mapped (read-only, private).
// After the rule has run (and before its output is kept), ask checkIntact(): a file that
// someone else changed meanwhile is a failure. A mapped file that is shortened cannot crash the
// program: the pages that are gone read as zeros, and checkIntact() reports it.
class FileReader {
public:
    FileReader();
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Files at least this long are mapped.
    static constexpr std::size_t kMapThreshold = 1 << 20;

    // Reads the file at `path` (the file system's own bytes). On success `bytes` shows its
    // content until the next read(), release() or the reader's end.
    std::optional<FileError> read(const std::string& path, std::string_view& bytes);

    // Opens the file at `path` for the rules to read through a window. `page` stays valid
    // until the next open(), read(), release() or the reader's end.
    std::optional<FileError> open(const std::string& path, PageSource*& page);

    // The failure "Die Datei wurde während des Lesens verändert" when the file last opened or
    // read was changed while its bytes were in use (for a mapped file: shortened, so that some
    // of them read as zeros).
    std::optional<FileError> checkIntact() const;

    // Gives up the bytes of the file last read (unmaps it, closes it).
    void release();

private:
    std::optional<FileError> openChecked(const std::string& path, int& fd, std::size_t& size);
    std::optional<FileError> readInto(int fd, std::size_t size, std::string_view& bytes);
    bool reserve(std::size_t size);

    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    struct Mapping;
    std::unique_ptr<Mapping> mapping_;
    class OpenFile;
    std::unique_ptr<OpenFile> open_;
};

} // namespace korvalin
