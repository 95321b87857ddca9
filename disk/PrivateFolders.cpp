/*
 * Makes each folder along the path in turn, from the top down, then the path itself.
 */
#include "PrivateFolders.h"

#include <string>
#include <sys/stat.h>

namespace korvalin {

void makePrivateFolders(std::string_view path) {
    const std::string whole(path);
    // The search starts at 1, so "/a/b" makes "/a", then "/a/b".
    for (std::size_t slash = whole.find('/', 1); slash != std::string::npos;
         slash = whole.find('/', slash + 1))
        ::mkdir(whole.substr(0, slash).c_str(), 0700);
    ::mkdir(whole.c_str(), 0700);
}

} // namespace korvalin
