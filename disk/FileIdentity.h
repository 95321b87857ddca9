#pragma once

#include <cstdint>
#include <sys/stat.h>

namespace korvalin {

// Which file a path leads to: its device and inode. The fill records it for every entry
// (through links), so that a run can tell when the path has come to lead to another file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    // False for an entry whose identity was never recorded.
    bool known() const { return inode != 0; }
    bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity identityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace korvalin
