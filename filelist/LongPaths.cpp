/*
 * Opens and stats paths longer than PATH_MAX by walking down through their folders, each opened as
 * an O_PATH handle relative to the one before, so that no single call sees a path at or beyond the
 * limit.
 */
#include "LongPaths.h"

#include <cerrno>
#include <climits>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace korvalin {

UniqueFd openLongPath(std::string_view path, int flags) {
    // AT_FDCWD is no descriptor: the handle never closes it.
    UniqueFd at(AT_FDCWD);
    size_t begin = 0;
    // Each round takes the longest piece ending in "/" that still fits. With PATH_MAX 4096, the
    // cut is the last slash at or before begin + 4094, so the piece is at most 4095 bytes plus its
    // terminating zero.
    while (path.size() - begin >= PATH_MAX) {
        const size_t cut = path.rfind('/', begin + PATH_MAX - 2);
        if (cut == std::string_view::npos || cut < begin) {
            errno = ENAMETOOLONG; // a single name longer than the limit
            return UniqueFd();
        }
        const std::string piece(path.substr(begin, cut + 1 - begin));
        UniqueFd next(::openat(at.get(), piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.valid())
            return UniqueFd();
        at = std::move(next);
        begin = cut + 1;
    }
    const std::string rest(path.substr(begin));
    // An empty rest means the path ended in "/", and "." opens the folder reached last.
    return UniqueFd(::openat(at.get(), rest.empty() ? "." : rest.c_str(), flags));
}

bool statLongPath(std::string_view path, struct stat& info) {
    if (path.size() < PATH_MAX)
        return ::stat(std::string(path).c_str(), &info) == 0;
    // Trailing slashes are dropped so that the last name is the folder or file itself, which
    // fstatat with no flags then follows through links.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    const UniqueFd folder =
        openLongPath(path.substr(0, slash + 1), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return folder.valid() &&
           ::fstatat(folder.get(), std::string(path.substr(slash + 1)).c_str(), &info, 0) == 0;
}

} // namespace korvalin
