/*
 * Guards runs and undos with an exclusive, non-blocking flock on run.lock in the store's data
 * folder. One file descriptor and a count are shared by all RunLocks of this process, so a second
 * taker here joins at once.
 */
#include "RunLock.h"

#include "disk/PrivateFolders.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace korvalin {

namespace {

// The lock this process holds, and how many of its RunLocks share it.
UniqueFd held;
int heldHere = 0;

} // namespace

RunLock::Try RunLock::tryTake(const JournalStore& store) {
    if (held_)
        return Try::Taken;
    // Another RunLock of this process already holds the file, so this one joins the count.
    if (heldHere > 0) {
        ++heldHere;
        held_ = true;
        return Try::Taken;
    }
    const QByteArray data = QFile::encodeName(store.dataFolder());
    makePrivateFolders(data.toStdString());
    const UniqueFd folder(::open(data.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return Try::Unavailable;
    UniqueFd lock(::openat(folder.get(), "run.lock",
                           O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                           0600));
    struct stat info {};
    if (!lock.valid() || ::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Try::Unavailable;
    // EWOULDBLOCK means another process holds it (Busy, which take() waits out); any other error
    // is Unavailable.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Try::Busy : Try::Unavailable;
    held = std::move(lock);
    held_ = true;
    ++heldHere;
    return Try::Taken;
}

bool RunLock::take(const JournalStore& store, const std::function<bool()>& keepWaiting) {
    while (tryTake(store) == Try::Busy) {
        if (!keepWaiting())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void RunLock::release() {
    if (!held_)
        return;
    held_ = false;
    // The file lock goes only with the last holder here: with two holders, the first release
    // leaves the count at 1.
    if (--heldHere == 0)
        held.reset();
}

} // namespace korvalin
