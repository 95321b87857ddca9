#pragma once

#include "engine/FileError.h"

#include <optional>
#include <string>
#include <string_view>

namespace korvalin {

// Reads whole files for the rules. Only regular files are read (symbolic links followed):
// a device, FIFO or socket is refused before any read, so that nothing can block or run
// forever. The bytes are held in one buffer that is reused from file to file.
class FileReader {
public:
    FileReader();
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Reads the file at `path` (the file system's own bytes). On success `bytes` shows its
    // content until the next read() or the reader's end.
    std::optional<FileError> read(const std::string& path, std::string_view& bytes);

private:
    std::string buffer_;
};

} // namespace korvalin
