#include "RunLock.h"

#include "disk/PrivateFolders.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace korvalin {

RunLock::Try RunLock::tryTake(const JournalStore& store) {
    if (fd_.valid())
        return Try::Taken;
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
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Try::Busy : Try::Unavailable;
    fd_ = std::move(lock);
    return Try::Taken;
}

} // namespace korvalin
