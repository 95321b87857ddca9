#pragma once

#include "PinnedFile.h"

#include <string>
#include <string_view>

namespace korvalin {

// A new content waits for its rename under ".<name>.korvalin-XXXXXX" beside the file (hidden,
// so that the folder walk never lists it). Mostly it has no name at all until the rename; a
// file system without unnamed files, or a kill at the wrong moment, leaves a named one.
std::string temporaryName(std::string_view name);
bool isTemporaryName(std::string_view name);

// Gives the open file `fd` the name `name` in `folder` (a hard link): 0, or the error number.
int linkOpenFile(int fd, int folder, const std::string& name);

// Removes from the folder the temporary files that no living process holds: every process that
// writes one keeps a lock on it until it is renamed or thrown away.
void sweepLeftovers(const FolderHandle& folder);

} // namespace korvalin
