// The fortified inline read() of the C library's headers would clash with the definition here.
#undef _FORTIFY_SOURCE

#include "FaultyCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <dlfcn.h>
#include <sys/types.h>

namespace {

int target = -1;
korvalin::test::Faults faults;

template <class Call> Call next(const char* name) {
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

// Whether the call fails here (errno set); else it may move `size` bytes.
bool fails(int fd, std::size_t& size) {
    if (fd != target)
        return false;
    if (faults.interruptions > 0) {
        --faults.interruptions;
        errno = EINTR;
        return true;
    }
    if (faults.error != 0) {
        errno = faults.error;
        return true;
    }
    if (faults.byteAtATime)
        size = std::min<std::size_t>(size, 1);
    return false;
}

} // namespace

extern "C" {

ssize_t read(int fd, void* buffer, std::size_t size) {
    static const auto call = next<ssize_t (*)(int, void*, std::size_t)>("read");
    return fails(fd, size) ? -1 : call(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) {
    static const auto call = next<ssize_t (*)(int, void*, std::size_t, off_t)>("pread");
    return fails(fd, size) ? -1 : call(fd, buffer, size, offset);
}

// What a pread() call is where off_t is made 64 bits wide.
ssize_t pread64(int fd, void* buffer, std::size_t size, off64_t offset) {
    static const auto call = next<ssize_t (*)(int, void*, std::size_t, off64_t)>("pread64");
    return fails(fd, size) ? -1 : call(fd, buffer, size, offset);
}

ssize_t write(int fd, const void* bytes, std::size_t size) {
    static const auto call = next<ssize_t (*)(int, const void*, std::size_t)>("write");
    return fails(fd, size) ? -1 : call(fd, bytes, size);
}

int close(int fd) {
    static const auto call = next<int (*)(int)>("close");
    if (fd != target || faults.error == 0)
        return call(fd);
    call(fd);
    errno = faults.error;
    return -1;
}

} // extern "C"

namespace korvalin::test {

FaultyCalls::FaultyCalls(int fd, Faults planned) {
    faults = planned;
    target = fd;
}

FaultyCalls::~FaultyCalls() {
    target = -1;
}

} // namespace korvalin::test
