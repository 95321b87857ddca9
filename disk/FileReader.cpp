/*
 * Implements FileReader by wrapping each opened file in a private OpenFile. OpenFile serves
 * windows out of the reader's single buffer and grows that buffer only when a request needs more
 * room than it has. Each open() first releases the previous OpenFile; then adopt() creates the new
 * one and hands it out as the PageSource. A file that was already read whole is served straight
 * from its bytes. checkIntact() and contentChecksum() pass on to the current file and give nothing
 * when none is open.
 */
#include "FileReader.h"

#include "ContentHash.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace korvalin {

namespace {

constexpr const char* kCannotRead = "Die Datei lässt sich nicht lesen";

} // namespace

// A file read through a window in the reader's buffer.
class FileReader::OpenFile : public PageSource {
public:
    OpenFile(FileReader& reader, UniqueFd fd, const struct stat& info)
        : reader_(reader), fd_(std::move(fd)), size_(static_cast<std::uint64_t>(info.st_size)),
          info_(info) {}
    // A file read whole already (its size as opened).
    OpenFile(FileReader& reader, UniqueFd fd, const struct stat& info, std::string_view whole)
        : OpenFile(reader, std::move(fd), info) {
        whole_ = whole;
        isWhole_ = true;
    }

    int fd() const { return fd_.get(); }
    const struct stat& info() const { return info_; }
    std::uint64_t size() const override { return size_; }

    std::optional<FileError> window(std::uint64_t offset, std::size_t minimum,
                                    std::string_view& bytes) override {
        if (isWhole_) {
            // No copy and no read: the view points into the bytes handed over at open(), which
            // must outlive this file.
            bytes = whole_.substr(static_cast<std::size_t>(offset));
            return std::nullopt;
        }
        // What the buffer holds from `offset` on stays; the rest is read after it.
        std::size_t from = 0, kept = 0;
        // A request inside the current window, or exactly at its end, keeps the bytes from
        // `offset` on. For example, a window at 100 holding 50 bytes, asked for offset 130, keeps
        // 20 bytes, which are moved to the front of the buffer.
        if (offset >= start_ && offset <= start_ + length_) {
            from = static_cast<std::size_t>(offset - start_);
            kept = length_ - from;
        }
        // Bounded by the size seen at open, so wanted is never more than what is left. For
        // example, size 1000, offset 900, minimum 16 and hint 4096 give wanted 100.
        const std::size_t rest = static_cast<std::size_t>(size_ - offset);
        const std::size_t wanted = std::min(std::max(minimum, windowHint()), rest);
        // On an allocation failure the old buffer and window stay as they were, because nothing
        // has been changed yet.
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
            // memmove, not memcpy: the kept bytes and their destination overlap when `from` is
            // smaller than `kept`.
            std::memmove(reader_.buffer_.get(), reader_.buffer_.get() + from, kept);
        }
        length_ = kept;
        start_ = offset;
        if (length_ < wanted) {
            // Fills as much of the buffer as the rest of the file allows, not just up to `wanted`,
            // so that later windows can be served from what is kept.
            const std::size_t room = std::min(reader_.capacity_, rest) - length_;
            const ssize_t got = readFully(fd_.get(), reader_.buffer_.get() + length_, room,
                                          off_t(start_ + length_));
            if (got < 0)
                return systemError(kCannotRead, errno);
            // A short read (the file shrank) only gives a shorter window; the change in size is
            // what checkIntact() compares.
            length_ += static_cast<std::size_t>(got);
        }
        bytes = std::string_view(reader_.buffer_.get(), length_);
        return std::nullopt;
    }

    std::optional<FileError> copy(std::uint64_t offset, char* buffer, std::size_t size) override {
        if (isWhole_) {
            std::memcpy(buffer, whole_.data() + offset, size);
            return std::nullopt;
        }
        // Unlike window(), a short count here is a failure: the caller asked for exactly `size`
        // bytes within the size seen at open.
        const ssize_t got = readFully(fd_.get(), buffer, size, off_t(offset));
        if (got < 0)
            return systemError(kCannotRead, errno);
        if (static_cast<std::size_t>(got) < size)
            return changedWhileRead();
        return std::nullopt;
    }

    std::optional<FileError> checkIntact() const {
        struct stat now {};
        // A failed fstat also counts as a change.
        if (::fstat(fd_.get(), &now) != 0 || !sameContent(now, info_))
            return changedWhileRead();
        return std::nullopt;
    }

    std::optional<std::uint64_t> contentChecksum() const {
        if (!isWhole_)
            return checksumOf(fd_.get());
        ContentHash hash;
        hash.add(whole_);
        return hash.value();
    }

private:
    FileReader& reader_;
    UniqueFd fd_;
    // A snapshot of the size seen at the start: a file that grows meanwhile is read no further.
    std::uint64_t size_;
    struct stat info_;
    std::uint64_t start_ = 0; // of the window in the file
    std::size_t length_ = 0;
    std::string_view whole_;
    bool isWhole_ = false;
};

FileReader::FileReader() = default;
FileReader::~FileReader() = default;

// The buffer and its capacity outlive release(); only the file and its window go.
void FileReader::release() {
    open_.reset();
}

int FileReader::fd() const {
    return open_ ? open_->fd() : -1;
}

// Requires an open file: open_ is dereferenced without a check.
const struct stat& FileReader::asOpened() const {
    return open_->info();
}

std::optional<FileError> FileReader::checkIntact() const {
    return open_ ? open_->checkIntact() : std::nullopt;
}

std::optional<std::uint64_t> FileReader::contentChecksum() const {
    return open_ ? open_->contentChecksum() : std::nullopt;
}

std::optional<FileError> FileReader::adopt(UniqueFd fd, const struct stat& info,
                                           const std::string_view* whole, PageSource*& page) {
    try {
        // A failed allocation leaves open_ empty, because the caller has already released the
        // previous file.
        open_ = whole ? std::make_unique<OpenFile>(*this, std::move(fd), info, *whole)
                      : std::make_unique<OpenFile>(*this, std::move(fd), info);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
    page = open_.get();
    return std::nullopt;
}

std::optional<FileError> FileReader::open(std::string_view path, const FileIdentity& listed,
                                          FolderCache* cache, PinnedFile& pinned,
                                          PageSource*& page) {
    // Releasing first means that a failure leaves no file open and `page` null, rather than still
    // pointing at the previous file.
    release();
    page = nullptr;
    UniqueFd fd;
    if (auto error = openPinnedFile(path, listed, pinned, cache, fd))
        return error;
    return adopt(std::move(fd), pinned.info, nullptr, page);
}

std::optional<FileError> FileReader::open(ReadyFile&& ready, PinnedFile& pinned,
                                          PageSource*& page) {
    release();
    page = nullptr;
    // pinned is filled from ready before adopt(), so the caller has it even when adopt() fails.
    pinned = ready.pinned;
    return adopt(std::move(ready.fd), pinned.info, ready.whole ? &ready.bytes : nullptr, page);
}

std::optional<FileError> FileReader::open(const std::string& path, PageSource*& page) {
    PinnedFile file;
    // An empty identity, whose known() is false, and no folder cache stand for a file that was
    // never listed.
    return open(path, FileIdentity{}, nullptr, file, page);
}

} // namespace korvalin
