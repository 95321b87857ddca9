/*
 * Sends the durability and rename system calls through one replaceable object. diskCalls() returns
 * whatever `current` points at, which starts as a default instance that calls the system directly.
 * ScopedDiskCalls puts another in place and restores the previous pointer when it ends, so nested
 * scopes unwind in reverse order.
 */
#include "DiskCalls.h"

#include "Durability.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace korvalin {

namespace {

DiskCalls systemCalls;
DiskCalls* current = &systemCalls;

} // namespace

int DiskCalls::syncData(int fd) {
    return ::fdatasync(fd);
}

int DiskCalls::writeBack(int fd) {
    // Offset 0 with length 0 covers the file from its start to its end.
    return ::sync_file_range(
        fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

int DiskCalls::syncFolder(int fd) {
    return ::fsync(fd);
}

int DiskCalls::exchange(int folder, const char* first, const char* second) {
    return ::renameat2(folder, first, folder, second, RENAME_EXCHANGE);
}

int DiskCalls::rename(int folder, const char* from, const char* to) {
    return ::renameat(folder, from, folder, to);
}

bool DiskCalls::keepsOrder(int fd) {
    return journalledInOrder(fd);
}

DiskCalls& diskCalls() {
    return *current;
}

ScopedDiskCalls::ScopedDiskCalls(DiskCalls& calls) : before_(current) {
    current = &calls;
}

ScopedDiskCalls::~ScopedDiskCalls() {
    current = before_;
}

} // namespace korvalin
