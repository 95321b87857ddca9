#pragma once

#include "disk/UniqueFd.h"

#include <string_view>

#include <sys/stat.h>

namespace korvalin {

// open(2) for a path of any length: one beyond the system's path limit is opened through the
// folders on its way, a piece shorter than the limit at a time. None, with errno, on failure.
UniqueFd openLongPath(std::string_view path, int flags);

// stat(2) for a path of any length, through links; false with errno on failure.
bool statLongPath(std::string_view path, struct stat& info);

} // namespace korvalin
