#pragma once

namespace korvalin {

// The system calls by which the commit protocol and the journal make their work durable and
// swap files, in one place: a test puts its own in their place to watch their order, or to change
// the disk at the very moment before a swap.
class DiskCalls {
public:
    virtual ~DiskCalls() = default;
    // fdatasync(2).
    virtual int syncData(int fd);
    // sync_file_range(2): writes the whole file and waits for it (no metadata, no cache flush).
    virtual int writeBack(int fd);
    // fsync(2), for a folder.
    virtual int syncFolder(int fd);
    // renameat2(2) with RENAME_EXCHANGE, both names in one folder.
    virtual int exchange(int folder, const char* first, const char* second);
    // renameat(2) in one folder, where the file system cannot exchange.
    virtual int rename(int folder, const char* from, const char* to);
    // Whether the file system of `fd` writes data before the names that point to it
    // (journalledInOrder()).
    virtual bool keepsOrder(int fd);
};

// The calls in use: the system's own, or those of the ScopedDiskCalls that lives.
DiskCalls& diskCalls();

// Puts a test's calls in place while it lives. One at a time, on the thread that commits.
class ScopedDiskCalls {
public:
    explicit ScopedDiskCalls(DiskCalls& calls);
    ~ScopedDiskCalls();
    ScopedDiskCalls(const ScopedDiskCalls&) = delete;
    ScopedDiskCalls& operator=(const ScopedDiskCalls&) = delete;

private:
    DiskCalls* before_;
};

} // namespace korvalin
