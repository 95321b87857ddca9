/*
 * Copies a file's content and its looks onto a new file. copyFaithfully streams the content in 256
 * KiB pieces, then calls takeOverLooks for owner, attributes and mode, and sets the times last.
 */
#include "FileCopy.h"

#include "FileAttributes.h"
#include "ReadWrite.h"

#include <cerrno>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace korvalin {

std::optional<CopyFailure> takeOverLooks(int from, const struct stat& info, int to,
                                         bool ownerWritable) {
    // When the full owner change is refused, uid -1 leaves the owner as it is and tries to set the
    // group alone; the result of this second call is not checked.
    if (::fchown(to, info.st_uid, info.st_gid) != 0)
        (void)!::fchown(to, static_cast<uid_t>(-1), info.st_gid);
    if (const int number = copyAttributes(from, to))
        return CopyFailure{CopyFailure::Step::Attributes, number};
    // Only the permission, set-id and sticky bits (07777) are applied, never the file-type bits.
    if (::fchmod(to, (info.st_mode & 07777) | (ownerWritable ? S_IWUSR : 0)) != 0)
        return CopyFailure{CopyFailure::Step::Mode, errno};
    return std::nullopt;
}

std::optional<CopyFailure> copyFaithfully(int from, const struct stat& info, int to) {
    constexpr std::size_t kPiece = 256 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
    for (off_t at = 0;;) {
        const ssize_t got = readFully(from, buffer.get(), kPiece, at);
        if (got < 0)
            return CopyFailure{CopyFailure::Step::Read, errno};
        if (!writeAll(to, std::string_view(buffer.get(), static_cast<std::size_t>(got))))
            return CopyFailure{CopyFailure::Step::Write, errno};
        // A short read is the end of the file; a full piece means more may follow.
        if (static_cast<std::size_t>(got) < kPiece)
            break;
        at += got;
    }
    if (auto failure = takeOverLooks(from, info, to, false))
        return failure;
    // The times are set after every write and attribute change, because writing the content would
    // move the modification time again.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::futimens(to, times) != 0)
        return CopyFailure{CopyFailure::Step::Times, errno};
    return std::nullopt;
}

} // namespace korvalin
