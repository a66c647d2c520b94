// Reading files that anyone may have replaced with something else: only regular files are read,
// opened without waiting, and never past a bound. Depends on: POSIX files.
#pragma once
#include <cstddef>
#include <string>

enum class file_read {
    ok,
    missing,    // cannot be opened
    not_a_file, // a folder, FIFO, device or socket: never opened for reading, or not read
    too_large   // longer than the bound
};

// The whole file; too_large (and nothing read beyond the bound) when it holds more than `limit`
// bytes.
file_read read_regular_file(const std::string& path, std::size_t limit, std::string& out);
// At most the first `count` bytes; a longer file is no failure.
file_read read_regular_prefix(const std::string& path, std::size_t count, std::string& out);
// Whether the file could be read, without reading it.
file_read check_regular_file(const std::string& path);
