// The test program's own readdir and readdir64 stand before the C library's (an executable's
// definitions come first), so the code under test reads its listings through them.
#include "ListingWithoutTypes.h"

#include <atomic>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/statfs.h>

namespace {

// Counts of live ListingWithoutTypes and FileSystemOfUnknownKind guards; counters instead of flags
// keep the effect while any of several overlapping guards still lives.
std::atomic<int> withoutTypes{0};
std::atomic<int> unknownKind{0};
constexpr long kFuseMagic = 0x65735546;

// While any ListingWithoutTypes lives, every entry the C library returns has its type cleared; a
// null result (end of listing or error) passes through unchanged.
template <class Entry> Entry* withoutType(Entry* entry) {
    if (entry != nullptr && withoutTypes.load() > 0)
        entry->d_type = DT_UNKNOWN;
    return entry;
}

} // namespace

extern "C" {

struct dirent* readdir(DIR* dir) {
    // The C library's readdir, found once through RTLD_NEXT so that this definition does not call
    // itself.
    static const auto next = reinterpret_cast<dirent* (*)(DIR*)>(::dlsym(RTLD_NEXT, "readdir"));
    return withoutType(next(dir));
}

struct dirent64* readdir64(DIR* dir) {
    static const auto next = reinterpret_cast<dirent64* (*)(DIR*)>(::dlsym(RTLD_NEXT, "readdir64"));
    return withoutType(next(dir));
}

int fstatfs(int fd, struct statfs* info) {
    static const auto next =
        reinterpret_cast<int (*)(int, struct statfs*)>(::dlsym(RTLD_NEXT, "fstatfs"));
    // Only a successful call has its kind replaced; a failure's result and buffer pass on
    // untouched.
    const int done = next(fd, info);
    if (done == 0 && unknownKind.load() > 0)
        info->f_type = kFuseMagic;
    return done;
}

int fstatfs64(int fd, struct statfs64* info) {
    static const auto next =
        reinterpret_cast<int (*)(int, struct statfs64*)>(::dlsym(RTLD_NEXT, "fstatfs64"));
    const int done = next(fd, info);
    if (done == 0 && unknownKind.load() > 0)
        info->f_type = kFuseMagic;
    return done;
}

} // extern "C"

namespace korvalin::test {

// Increments on construction and decrements on destruction, so the effect ends with the last
// guard.
ListingWithoutTypes::ListingWithoutTypes() {
    ++withoutTypes;
}

ListingWithoutTypes::~ListingWithoutTypes() {
    --withoutTypes;
}

FileSystemOfUnknownKind::FileSystemOfUnknownKind() {
    ++unknownKind;
}

FileSystemOfUnknownKind::~FileSystemOfUnknownKind() {
    --unknownKind;
}

} // namespace korvalin::test
