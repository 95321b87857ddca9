#pragma once

#include <optional>
#include <sys/stat.h>

namespace korvalin {

// A step of a copy that failed, with the error number.
struct CopyFailure {
    enum class Step { Read, Write, Attributes, Mode, Times } step;
    int number;
};

// Makes the new file `to` look as the open file `from` (as `info` shows it) does: its owner where
// the system allows (else at least its group), its extended attributes and ACL, and its
// permission bits, with write permission for the owner when `ownerWritable`. The bits come last:
// a change of owner may clear set-id bits, and an ACL sets bits too. A failed owner is no
// failure; an attribute or ACL that belongs to the content and its access rights is.
std::optional<CopyFailure> takeOverLooks(int from, const struct stat& info, int to,
                                         bool ownerWritable);

// The faithful copy of the open file `from` into the new file `to`: its content, what
// takeOverLooks() takes (the bits as they are), then its access and modification times.
std::optional<CopyFailure> copyFaithfully(int from, const struct stat& info, int to);

} // namespace korvalin
