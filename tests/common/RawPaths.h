#pragma once

// Files whose names are not UTF-8 cannot be made or removed through QString paths, nor can
// paths beyond the system's path limit: these go from folder handle to folder handle.
#include <QByteArray>
#include <QList>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The folder that holds the last name of `path`, opened piece by piece (made where `create`),
// however long the path; -1 when it cannot be reached.
inline int openRawParent(const QByteArray& path, bool create) {
    int at = ::open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const QList<QByteArray> names = path.split('/');
    for (qsizetype i = 0; at >= 0 && i + 1 < names.size(); ++i) {
        if (names[i].isEmpty())
            continue;
        if (create)
            ::mkdirat(at, names[i].constData(), 0755);
        const int next = ::openat(at, names[i].constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    return at;
}

inline QByteArray lastName(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// Creates the file with `content` and its missing folders, however long the path; true when it
// exists afterwards.
inline bool makeRawFile(const QByteArray& path, const QByteArray& content = {}) {
    const int at = openRawParent(path, true);
    if (at < 0)
        return false;
    const int fd =
        ::openat(at, lastName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(at);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return written;
}

// The content of the file, however long its path; "<missing>" when it cannot be read.
inline QByteArray readRawFile(const QByteArray& path) {
    const int at = openRawParent(path, false);
    const int fd = at < 0 ? -1 : ::openat(at, lastName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (at >= 0)
        ::close(at);
    if (fd < 0)
        return "<missing>";
    QByteArray content;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, got);
    ::close(fd);
    return content;
}

// Removes the entry `name` of the folder `parent`, a folder with all it holds; links are
// removed, not followed.
inline void removeRawEntry(int parent, const char* name) {
    if (::unlinkat(parent, name, 0) == 0 || errno != EISDIR)
        return;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd)) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                removeRawEntry(::dirfd(dir), entry->d_name);
        }
        ::closedir(dir);
    } else if (fd >= 0) {
        ::close(fd);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Removes a folder tree whatever its names and depth, without following links.
inline void removeRawTree(const QByteArray& root) {
    removeRawEntry(AT_FDCWD, root.constData());
}
