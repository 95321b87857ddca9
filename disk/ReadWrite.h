#pragma once

#include <cstddef>
#include <string_view>
#include <sys/types.h>

// The program's only loops around read() and write(): each retries where a signal interrupted it.
namespace korvalin {

// pread() until `size` bytes from `offset` are there or the file ends: the number read, or -1
// (errno set).
ssize_t readFully(int fd, char* buffer, std::size_t size, off_t offset);

// read() once from where the file stands: the number read, 0 at its end, or -1 (errno set).
ssize_t readSome(int fd, char* buffer, std::size_t size);

// pread() once from `offset`: the number read, 0 at the file's end, or -1 (errno set).
ssize_t readSomeAt(int fd, char* buffer, std::size_t size, off_t offset);

// write() until all of `bytes` is written; false on an error (errno set).
bool writeAll(int fd, std::string_view bytes);

} // namespace korvalin
