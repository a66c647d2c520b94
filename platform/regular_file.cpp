// Reading and writing files that anyone may have replaced with something else: only regular files
// are used, nothing is opened in a way that can wait, and no write goes through a link.
// Depends on: POSIX files; libstdc++'s stream buffer over a descriptor.
#include "regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>

#include <ext/stdio_filebuf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// A FIFO opened for reading would wait for a writer; without O_NONBLOCK so would some devices.
int open_regular_file(const std::string& path, file_read& status) {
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

namespace {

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

bool write_all(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return ::fsync(fd) == 0;
}

// A new file beside `path` under a name of its own, so that two running games, or the leftovers
// of a crash, never share or block it. O_EXCL also refuses to follow a link at that name.
int create_beside(const std::string& path, std::string& temp) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = path.substr(folder.size());
    static unsigned long made = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%ld.%lu.%lx", long(::getpid()), ++made,
                      (unsigned long)now.tv_nsec);
        temp = folder + "." + base + suffix;
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// For a folder that forbids new files but holds a writable file, where no replacement by rename
// is possible. The new bytes go over the old ones and reach the disk before the file is cut to
// their length, so that a crash or a full disk at any point leaves the old bytes or the new ones
// at the start of the file, never an empty file.
bool write_in_place(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && write_all(fd, bytes) &&
                    ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

class descriptor_stream : public std::ostream {
  public:
    explicit descriptor_stream(int fd) : std::ostream(nullptr), buffer_(fd, std::ios::out) {
        rdbuf(&buffer_);
    }

  private:
    __gnu_cxx::stdio_filebuf<char> buffer_; // closes the descriptor
};

} // namespace

file_read read_regular_file(const std::string& path, std::size_t limit, std::string& out) {
    out.clear();
    file_read status;
    const int fd = open_regular_file(path, status);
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
    const int fd = open_regular_file(path, status);
    return fd < 0 ? status : read_up_to(fd, count, out);
}

file_read check_regular_file(const std::string& path) {
    file_read status;
    const int fd = open_regular_file(path, status);
    if (fd >= 0) ::close(fd);
    return status;
}

file_write replace_file(const std::string& path, const std::string& bytes) {
    struct stat old;
    const bool existed = ::lstat(path.c_str(), &old) == 0;
    if (!existed && errno != ENOENT) return file_write::failed;
    const bool link = existed && S_ISLNK(old.st_mode);
    if (existed && !link && (!S_ISREG(old.st_mode) || ::access(path.c_str(), W_OK) != 0))
        return file_write::failed;
    std::string temp;
    const int fd = create_beside(path, temp);
    if (fd < 0) {
        const bool folder_read_only = errno == EACCES || errno == EPERM || errno == EROFS;
        return existed && !link && folder_read_only && write_in_place(path, bytes)
                   ? file_write::ok
                   : file_write::failed;
    }
    bool ok = (!existed || link || ::fchmod(fd, old.st_mode & 07777) == 0) && write_all(fd, bytes);
    ok = ::close(fd) == 0 && ok;
    // The rename puts the whole new file in place at once; over a link it replaces the link.
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return file_write::failed;
    }
    return link ? file_write::replaced_link : file_write::ok;
}

std::unique_ptr<std::ostream> open_write_stream(const std::string& path, bool& replaced_link) {
    replaced_link = false;
    struct stat st;
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    int fd = -1;
    if (existed && S_ISLNK(st.st_mode)) {
        std::string temp;
        fd = create_beside(path, temp);
        if (fd < 0) return nullptr;
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return nullptr;
        }
        replaced_link = true;
    } else {
        // Looked at first so that no device is ever opened; O_NONBLOCK so that a FIFO put there
        // meanwhile fails at once instead of waiting for a reader.
        if (existed && !S_ISREG(st.st_mode)) return nullptr;
        fd = ::open(path.c_str(),
                    O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0) return nullptr;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_unique<descriptor_stream>(fd);
}

bool close_write_stream(std::ostream& stream, const std::string& path) {
    auto* file = dynamic_cast<std::filebuf*>(stream.rdbuf());
    // The close writes out the buffer, so it comes before the stream's own failure bits are read.
    const bool closed = file && file->close();
    if (closed && !stream.fail()) return true;
    ::unlink(path.c_str());
    return false;
}

bool name_taken(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace platform
