// The test program's own readdir and readdir64 stand before the C library's (an executable's
// definitions come first), so the code under test reads its listings through them.
#include "ListingWithoutTypes.h"

#include <atomic>

#include <dirent.h>
#include <dlfcn.h>

namespace {

std::atomic<int> withoutTypes{0};

template <class Entry> Entry* withoutType(Entry* entry) {
    if (entry != nullptr && withoutTypes.load() > 0)
        entry->d_type = DT_UNKNOWN;
    return entry;
}

} // namespace

extern "C" {

struct dirent* readdir(DIR* dir) {
    static const auto next = reinterpret_cast<dirent* (*)(DIR*)>(::dlsym(RTLD_NEXT, "readdir"));
    return withoutType(next(dir));
}

struct dirent64* readdir64(DIR* dir) {
    static const auto next = reinterpret_cast<dirent64* (*)(DIR*)>(::dlsym(RTLD_NEXT, "readdir64"));
    return withoutType(next(dir));
}

} // extern "C"

namespace korvalin::test {

ListingWithoutTypes::ListingWithoutTypes() {
    ++withoutTypes;
}

ListingWithoutTypes::~ListingWithoutTypes() {
    --withoutTypes;
}

} // namespace korvalin::test
