#pragma once

#include "UniqueFd.h"

#include <dirent.h>
#include <memory>

namespace korvalin {

struct ClosesListing {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
// An open folder listing; closedir(3) closes its descriptor with it.
using FolderListing = std::unique_ptr<DIR, ClosesListing>;

// The listing of the open folder `fd`, or none (errno set). fdopendir(3) takes the descriptor
// over only when it succeeds; else `fd` closes it here.
inline FolderListing openListing(UniqueFd fd) {
    FolderListing dir(::fdopendir(fd.get()));
    if (dir)
        fd.release();
    return dir;
}

} // namespace korvalin
