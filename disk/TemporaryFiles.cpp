/*
 * Names, recognises, links and sweeps the hidden temporary files that stand beside a file until
 * its new content is renamed over it. A temporary name is a dot, the name (cut short if it is
 * long), a marker and six random characters. sweepLeftovers uses isTemporaryName to find such
 * names, and removes only those files it can lock exclusively.
 */
#include "TemporaryFiles.h"

#include "FolderListing.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <unistd.h>

namespace korvalin {

namespace {

constexpr std::string_view kMarker = ".korvalin-";
constexpr std::size_t kRandomCharacters = 6;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A single generator, seeded once from random_device, serves every thread; the mutex serialises
// the draws.
char randomCharacter() {
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    const std::lock_guard lock(mutex);
    return kAlphabet[generator() % kAlphabet.size()];
}

} // namespace

std::string temporaryName(std::string_view name) {
    // A long name is shortened (at a character boundary) so that the temporary name stays
    // within the limit of the file system.
    const std::size_t room = NAME_MAX - 1 - kMarker.size() - kRandomCharacters;
    std::size_t length = name.size();
    // With NAME_MAX 255, room is 255-1-10-6 = 238, so a shortened temporary name is exactly 255
    // bytes.
    if (length > room) {
        length = room;
        // This steps back over UTF-8 continuation bytes (10xxxxxx), so the cut lands on the first
        // byte of a character.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    std::string temporary = ".";
    temporary.append(name.substr(0, length));
    temporary.append(kMarker);
    for (std::size_t i = 0; i < kRandomCharacters; ++i)
        temporary += randomCharacter();
    return temporary;
}

bool isTemporaryName(std::string_view name) {
    // The shortest name is the dot, the marker and the random part: 17 bytes.
    if (name.size() < 1 + kMarker.size() + kRandomCharacters || name.front() != '.')
        return false;
    const std::string_view end = name.substr(name.size() - kRandomCharacters);
    // The marker must sit just before the last six characters, which must all come from the
    // alphabet; the part before the marker is not checked.
    return name.substr(name.size() - kRandomCharacters - kMarker.size(), kMarker.size()) ==
               kMarker &&
           end.find_first_not_of(kAlphabet) == std::string_view::npos;
}

int linkOpenFile(int fd, int folder, const std::string& name) {
    // Linking a file by its descriptor needs a privilege; /proc does it for everyone.
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    // "/proc/self/fd/N" with AT_SYMLINK_FOLLOW links the file that the descriptor holds; 64 bytes
    // fit any int.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

void sweepLeftovers(const FolderHandle& folder) {
    // A folder opened with O_PATH cannot be listed, so nothing is swept.
    if (!folder.readable())
        return;
    const FolderListing dir =
        openListing(UniqueFd(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!isTemporaryName(entry->d_name))
            continue;
        // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO under the name
        // from blocking it.
        const UniqueFd fd(::openat(folder.fd(), entry->d_name,
                                   O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        if (!fd.valid())
            continue;
        struct stat held {
        }, named{};
        // Nobody holds it, and the name still leads to the file that was looked at.
        if (::fstat(fd.get(), &held) == 0 && S_ISREG(held.st_mode) &&
            ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folder.fd(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(folder.fd(), entry->d_name, 0);
    }
}

} // namespace korvalin
