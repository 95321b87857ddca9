#include "FileReader.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/mman.h>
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

// The guard against a mapped file that shrinks: touching a mapped page beyond the file's new
// end raises SIGBUS. The handler puts a page of zeros in its place and marks the mapping as
// broken; the read goes on and its result is thrown away. Each reader with a mapping holds a
// slot, so the handler needs no lock.
struct GuardSlot {
    std::atomic<bool> used{false};
    std::atomic<std::uintptr_t> begin{0}, end{0};
    std::atomic<bool> broken{false};
};

constexpr std::size_t kSlots = 64;
GuardSlot slots[kSlots];
struct sigaction previousAction;
std::uintptr_t pageSize = 4096;

void onBusError(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardSlot& slot : slots) {
        if (address >= slot.begin.load() && address < slot.end.load()) {
            void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
            if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
                MAP_FAILED) {
                slot.broken.store(true);
                errno = savedErrno;
                return;
            }
        }
    }
    errno = savedErrno;
    if (previousAction.sa_flags & SA_SIGINFO) {
        previousAction.sa_sigaction(signal, info, context);
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
    } else {
        // Not ours: the fault repeats on return and ends the program as it would have.
        ::signal(SIGBUS, SIG_DFL);
    }
}

bool installGuard() {
    static const bool installed = [] {
        pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = &onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &previousAction) == 0;
    }();
    return installed;
}

GuardSlot* claimSlot() {
    if (!installGuard())
        return nullptr;
    for (GuardSlot& slot : slots) {
        bool expected = false;
        if (slot.used.compare_exchange_strong(expected, true))
            return &slot;
    }
    return nullptr;
}

} // namespace

struct FileReader::Mapping {
    GuardSlot* slot = nullptr;
    void* address = nullptr;
    std::size_t size = 0;
    bool broken = false; // of a mapping given up already

    ~Mapping() {
        unmap();
        if (slot)
            slot->used.store(false);
    }

    void unmap() {
        if (!address)
            return;
        slot->begin.store(0);
        slot->end.store(0);
        broken = slot->broken.load();
        ::munmap(address, size);
        address = nullptr;
    }
};

namespace {

FileError changedWhileRead() {
    return FileError{"Die Datei wurde während des Lesens verändert", EIO};
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// read() until `size` bytes are there or the file ends; the number read, or -1 (errno set).
ssize_t readFully(int fd, char* buffer, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, buffer + done, size - done, offset + off_t(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

// A file read through a window in the reader's buffer.
class FileReader::OpenFile : public PageSource {
public:
    OpenFile(FileReader& reader, int fd, std::size_t size, const struct stat& info)
        : reader_(reader), fd_(fd), size_(size), info_(info) {}
    ~OpenFile() override { ::close(fd_); }

    std::uint64_t size() const override { return size_; }

    std::optional<FileError> window(std::uint64_t offset, std::size_t minimum,
                                    std::string_view& bytes) override {
        // What the buffer holds from `offset` on stays; the rest is read after it.
        std::size_t from = 0, kept = 0;
        if (offset >= start_ && offset <= start_ + length_) {
            from = static_cast<std::size_t>(offset - start_);
            kept = length_ - from;
        }
        const std::size_t rest = static_cast<std::size_t>(size_ - offset);
        const std::size_t wanted = std::min(std::max(minimum, windowHint()), rest);
        if (reader_.capacity_ < wanted) {
            std::unique_ptr<char[]> larger;
            try {
                larger = std::make_unique_for_overwrite<char[]>(wanted);
            } catch (const std::bad_alloc&) {
                return outOfMemory();
            }
            if (kept > 0)
                std::memcpy(larger.get(), reader_.buffer_.get() + from, kept);
            reader_.buffer_ = std::move(larger);
            reader_.capacity_ = wanted;
        } else if (kept > 0) {
            std::memmove(reader_.buffer_.get(), reader_.buffer_.get() + from, kept);
        }
        length_ = kept;
        start_ = offset;
        if (length_ < wanted) {
            const std::size_t room = std::min(reader_.capacity_, rest) - length_;
            const ssize_t got =
                readFully(fd_, reader_.buffer_.get() + length_, room, off_t(start_ + length_));
            if (got < 0)
                return systemError(kCannotRead, errno);
            length_ += static_cast<std::size_t>(got);
        }
        bytes = std::string_view(reader_.buffer_.get(), length_);
        return std::nullopt;
    }

    std::optional<FileError> copy(std::uint64_t offset, char* buffer, std::size_t size) override {
        const ssize_t got = readFully(fd_, buffer, size, off_t(offset));
        if (got < 0)
            return systemError(kCannotRead, errno);
        if (static_cast<std::size_t>(got) < size)
            return changedWhileRead();
        return std::nullopt;
    }

    std::optional<FileError> checkIntact() const {
        struct stat now {};
        if (::fstat(fd_, &now) != 0 || !sameFile(now, info_))
            return changedWhileRead();
        return std::nullopt;
    }

private:
    FileReader& reader_;
    int fd_;
    std::uint64_t size_;
    struct stat info_;
    std::uint64_t start_ = 0; // of the window in the file
    std::size_t length_ = 0;
};

FileReader::FileReader() = default;
FileReader::~FileReader() = default;

void FileReader::release() {
    if (mapping_)
        mapping_->unmap();
    open_.reset();
}

std::optional<FileError> FileReader::checkIntact() const {
    if (open_)
        return open_->checkIntact();
    if (mapping_ && (mapping_->address ? mapping_->slot->broken.load() : mapping_->broken))
        return changedWhileRead();
    return std::nullopt;
}

std::optional<FileError> FileReader::openChecked(const std::string& path, int& fd,
                                                 std::size_t& size) {
    release();
    if (mapping_)
        mapping_->broken = false;
    // Opening a device can have effects of its own, and a socket cannot be opened at all:
    // look first. Non-blocking, so that a FIFO put in place meanwhile cannot block the open;
    // the second look refuses it before any read.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return systemError(kCannotOpen, errno);
    if (!S_ISREG(info.st_mode))
        return notRegular(info.st_mode);
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return systemError(kCannotOpen, errno);
    std::optional<FileError> error;
    if (::fstat(fd, &info) != 0)
        error = systemError(kCannotOpen, errno);
    else if (!S_ISREG(info.st_mode))
        error = notRegular(info.st_mode);
    if (error) {
        ::close(fd);
        return error;
    }
    // A snapshot of the size seen at the start: a file that grows meanwhile is read no
    // further.
    size = static_cast<std::size_t>(info.st_size);
    return std::nullopt;
}

std::optional<FileError> FileReader::open(const std::string& path, PageSource*& page) {
    page = nullptr;
    int fd = -1;
    std::size_t size = 0;
    if (auto error = openChecked(path, fd, size))
        return error;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int number = errno;
        ::close(fd);
        return systemError(kCannotOpen, number);
    }
    try {
        open_ = std::make_unique<OpenFile>(*this, fd, size, info);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return outOfMemory();
    }
    page = open_.get();
    return std::nullopt;
}

std::optional<FileError> FileReader::read(const std::string& path, std::string_view& bytes) {
    bytes = {};
    int fd = -1;
    std::size_t size = 0;
    if (auto error = openChecked(path, fd, size))
        return error;
    const Descriptor file(fd);
    // One that shrinks meanwhile ends where it ends.
    if (size < kMapThreshold)
        return readInto(file.get(), size, bytes);
    try {
        if (!mapping_)
            mapping_ = std::make_unique<Mapping>();
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
    if (!mapping_->slot && !(mapping_->slot = claimSlot()))
        return readInto(file.get(), size, bytes); // no guard to be had: no mapping either
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
    if (address == MAP_FAILED) {
        if (errno == ENOMEM)
            return outOfMemory();
        return readInto(file.get(), size, bytes); // a file system that cannot map
    }
    mapping_->slot->broken.store(false);
    mapping_->slot->begin.store(reinterpret_cast<std::uintptr_t>(address));
    mapping_->slot->end.store(reinterpret_cast<std::uintptr_t>(address) + size);
    mapping_->address = address;
    mapping_->size = size;
    bytes = std::string_view(static_cast<const char*>(address), size);
    return std::nullopt;
}

bool FileReader::reserve(std::size_t size) {
    // A buffer left large by a file that could not be mapped is not kept for small ones.
    if (capacity_ >= size && (capacity_ <= kMapThreshold || size >= kMapThreshold))
        return true;
    try {
        buffer_.reset();
        capacity_ = 0;
        buffer_ = std::make_unique_for_overwrite<char[]>(size);
        capacity_ = size;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::optional<FileError> FileReader::readInto(int fd, std::size_t size, std::string_view& bytes) {
    if (!reserve(size))
        return outOfMemory();
    const ssize_t got = readFully(fd, buffer_.get(), size, 0);
    if (got < 0)
        return systemError(kCannotRead, errno);
    bytes = std::string_view(buffer_.get(), static_cast<std::size_t>(got));
    return std::nullopt;
}

} // namespace korvalin
