// bench_readfloor: how fast a fresh process can go through a cached file, by the two ways the
// file reader has: a private mapping touched page by page, and pread() into one reused buffer.
// The rules can go no faster than the way they read.
//
//   bench_readfloor FILE

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One word of every cache line, so that every page is touched.
std::uint64_t touch(const char* bytes, std::size_t size) {
    std::uint64_t sum = 0;
    for (std::size_t at = 0; at + 8 <= size; at += 64) {
        std::uint64_t word;
        __builtin_memcpy(&word, bytes + at, 8);
        sum += word;
    }
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: bench_readfloor DATEI\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    std::uint64_t sum = 0;

    auto start = std::chrono::steady_clock::now();
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    sum += touch(static_cast<const char*>(map), size);
    const double mapped = secondsSince(start);
    ::munmap(map, size);

    start = std::chrono::steady_clock::now();
    constexpr std::size_t kBuffer = 256 * 1024;
    const auto buffer = std::make_unique<char[]>(kBuffer);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer.get(), kBuffer, at);
        if (got <= 0)
            break;
        sum += touch(buffer.get(), static_cast<std::size_t>(got));
        at += got;
    }
    const double read = secondsSince(start);

    const double gb = double(size) / (1 << 30);
    std::printf("  mapping, touched:       %6.3f s (%5.1f GB/s)\n", mapped, gb / mapped);
    std::printf("  pread, reused buffer:   %6.3f s (%5.1f GB/s)\n", read, gb / read);
    return sum == 42 ? 3 : 0; // keeps the sums from being optimized away
}
