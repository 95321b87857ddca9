/*
 * Decides from fstatfs and fstat whether a file's file system writes data before names. Any XFS
 * counts; ext2/3/4 counts only when a jbd2 journal entry exists for its block device, which is
 * found through sysfs and remembered per device.
 */
#include "Durability.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace korvalin {

namespace {

constexpr long kExt4Magic = 0xEF53;
constexpr long kXfsMagic = 0x58465342;

// Whether an ext2/3/4 file system keeps a journal: only then does one journal commit make the
// renames of a batch durable after its data.
bool ext4HasJournal(dev_t device) {
    // The cache is shared across threads, hence the mutex. Each device is probed once, and a
    // failed probe is also cached as false.
    static std::mutex mutex;
    static std::map<dev_t, bool> known;
    const std::lock_guard lock(mutex);
    if (const auto it = known.find(device); it != known.end())
        return it->second;
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(device), minor(device));
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    bool journal = false;
    if (length > 0) {
        target[length] = '\0';
        const std::string_view path(target);
        // The last part of the sysfs link target is the kernel's name for the device (e.g. sda1),
        // which names the journal's entry under /proc/fs/jbd2.
        const std::string name(path.substr(path.rfind('/') + 1));
        struct stat info {};
        journal = ::stat(("/proc/fs/jbd2/" + name + "-8").c_str(), &info) == 0;
    }
    known.emplace(device, journal);
    return journal;
}

} // namespace

bool journalledInOrder(int fd) {
    struct statfs system {};
    struct stat info {};
    return ::fstatfs(fd, &system) == 0 && ::fstat(fd, &info) == 0 &&
           (system.f_type == kXfsMagic ||
            (system.f_type == kExt4Magic && ext4HasJournal(info.st_dev)));
}

} // namespace korvalin
