#include "FileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalin {

namespace {

constexpr const char* kCannotOpen = "Die Datei lässt sich nicht öffnen";
constexpr const char* kCannotRead = "Die Datei lässt sich nicht lesen";

std::optional<FileError> notRegular(mode_t mode) {
    if (S_ISDIR(mode))
        return systemError(kCannotRead, EISDIR);
    const char* kind = S_ISFIFO(mode)   ? "eine FIFO (benannte Pipe)"
                       : S_ISSOCK(mode) ? "ein Socket"
                                        : "eine Gerätedatei";
    return FileError{std::string("Das ist keine gewöhnliche Datei, sondern ") + kind, EINVAL};
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

FileReader::FileReader() = default;
FileReader::~FileReader() = default;

std::optional<FileError> FileReader::read(const std::string& path, std::string_view& bytes) {
    bytes = {};
    // Opening a device can have effects of its own, and a socket cannot be opened at all:
    // look first. Non-blocking, so that a FIFO put in place meanwhile cannot block the open;
    // the second look refuses it before any read.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return systemError(kCannotOpen, errno);
    if (!S_ISREG(info.st_mode))
        return notRegular(info.st_mode);
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        return systemError(kCannotOpen, errno);
    if (::fstat(file.get(), &info) != 0)
        return systemError(kCannotOpen, errno);
    if (!S_ISREG(info.st_mode))
        return notRegular(info.st_mode);

    // A snapshot of the size seen at the start: a file that grows meanwhile is read no
    // further, one that shrinks ends where it ends.
    const auto size = static_cast<std::size_t>(info.st_size);
    try {
        if (buffer_.size() < size)
            buffer_.resize(size);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(file.get(), buffer_.data() + done, size - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return systemError(kCannotRead, errno);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes = std::string_view(buffer_.data(), done);
    return std::nullopt;
}

} // namespace korvalin
