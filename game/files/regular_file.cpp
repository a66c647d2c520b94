// Reading files that anyone may have replaced with something else: only regular files are read,
// opened without waiting, and never past a bound. Depends on: POSIX files.
#include "files/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An open descriptor of a regular file, or -1 with the reason in `status`. A FIFO opened for
// reading would wait for a writer; without O_NONBLOCK so would some devices.
int open_regular(const std::string& path, file_read& status) {
    struct stat st;
    // Looked at before opening, so that no device is ever opened (that alone can do things), and
    // again on the descriptor, in case the path changed in between.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        status = file_read::not_a_file;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        status = file_read::missing;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        status = file_read::not_a_file;
        return -1;
    }
    status = file_read::ok;
    return fd;
}

// Up to `limit` bytes from the descriptor, which it closes. The size the file states is only a
// hint: files under /proc state 0, and a file may grow while it is read.
file_read read_up_to(int fd, std::size_t limit, std::string& out) {
    struct stat st;
    const std::size_t hint = ::fstat(fd, &st) == 0 && st.st_size > 0 ? std::size_t(st.st_size) : 0;
    out.assign(std::min(hint, limit), '\0');
    std::size_t used = 0;
    file_read status = file_read::ok;
    while (used < limit) {
        if (used == out.size()) out.resize(std::min(limit, std::max<std::size_t>(4096, 2 * used)));
        const ssize_t n = ::read(fd, &out[used], out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            status = file_read::missing;
            break;
        }
        if (n == 0) break;
        used += std::size_t(n);
    }
    ::close(fd);
    out.resize(status == file_read::ok ? used : 0);
    return status;
}

} // namespace

file_read read_regular_file(const std::string& path, std::size_t limit, std::string& out) {
    out.clear();
    file_read status;
    const int fd = open_regular(path, status);
    if (fd < 0) return status;
    struct stat st;
    if (::fstat(fd, &st) == 0 && std::uint64_t(st.st_size) > limit) {
        ::close(fd);
        return file_read::too_large;
    }
    // One byte more than allowed tells a file that grew past the bound from one that ends at it.
    const std::size_t probe = limit == SIZE_MAX ? limit : limit + 1;
    status = read_up_to(fd, probe, out);
    if (status == file_read::ok && out.size() > limit) {
        std::string().swap(out);
        return file_read::too_large;
    }
    return status;
}

file_read read_regular_prefix(const std::string& path, std::size_t count, std::string& out) {
    out.clear();
    file_read status;
    const int fd = open_regular(path, status);
    return fd < 0 ? status : read_up_to(fd, count, out);
}

file_read check_regular_file(const std::string& path) {
    file_read status;
    const int fd = open_regular(path, status);
    if (fd >= 0) ::close(fd);
    return status;
}
