/*
 * Wraps pread, read and write so that an interrupted call (EINTR) is repeated rather than
 * reported, and the whole-transfer loops go on until everything is done or the file ends.
 */
#include "ReadWrite.h"

#include <cerrno>
#include <unistd.h>

namespace korvalin {

ssize_t readFully(int fd, char* buffer, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        // Each pass asks for what remains, at offset plus done, so a short read resumes where the
        // last one stopped.
        const ssize_t got = ::pread(fd, buffer + done, size - done, offset + off_t(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // At the end of the file, the count read so far is returned, not an error.
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

ssize_t readSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

ssize_t readSomeAt(int fd, char* buffer, std::size_t size, off_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, size, offset);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write of zero bytes made no progress; EIO is set so that the false comes with an
        // errno.
        if (done == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

} // namespace korvalin
