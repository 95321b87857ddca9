#pragma once

#include <string_view>

namespace korvalin {

// Makes the folder `path` and what is missing on the way to it, each with 0700: the user's data
// folders are private to the user. Folders that are there already stay as they are.
void makePrivateFolders(std::string_view path);

} // namespace korvalin
