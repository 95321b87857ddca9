#include "LongPaths.h"

#include <cerrno>
#include <climits>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace korvalin {

namespace {

// Closes the folder handle unless it stands for the working folder.
void release(int at) {
    if (at != AT_FDCWD)
        ::close(at);
}

} // namespace

int openLongPath(std::string_view path, int flags) {
    int at = AT_FDCWD;
    size_t begin = 0;
    while (path.size() - begin >= PATH_MAX) {
        const size_t cut = path.rfind('/', begin + PATH_MAX - 2);
        if (cut == std::string_view::npos || cut < begin) {
            release(at);
            errno = ENAMETOOLONG; // a single name longer than the limit
            return -1;
        }
        const std::string piece(path.substr(begin, cut + 1 - begin));
        const int next = ::openat(at, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        release(at);
        if (next < 0)
            return -1;
        at = next;
        begin = cut + 1;
    }
    const std::string rest(path.substr(begin));
    const int fd = ::openat(at, rest.empty() ? "." : rest.c_str(), flags);
    const int error = errno;
    release(at);
    errno = error;
    return fd;
}

bool statLongPath(std::string_view path, struct stat& info) {
    if (path.size() < PATH_MAX)
        return ::stat(std::string(path).c_str(), &info) == 0;
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    const int folder = openLongPath(path.substr(0, slash + 1), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool found =
        ::fstatat(folder, std::string(path.substr(slash + 1)).c_str(), &info, 0) == 0;
    const int error = errno;
    ::close(folder);
    errno = error;
    return found;
}

} // namespace korvalin
