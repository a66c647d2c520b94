// Reading and writing files that anyone may have replaced with something else. Reads take only
// regular files (a link is read through), never wait and stop at a bound. No write goes through a
// symbolic link: one at the path is replaced by a plain file. A save puts a new file in place by a
// rename, so other hard links keep the old bytes (only where the folder forbids a new file does it
// write over the file itself); a log file is written in place, through its hard links too.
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
        // Only a name that is not there may be made anew by a caller; any other failure leaves
        // what is there alone.
        status = errno == ENOENT || errno == ENOTDIR ? file_read::missing : file_read::unreadable;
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

// Reads until `size` bytes are in or the file ends: how many, or -1 for an error.
ssize_t fill(int fd, void* buffer, std::size_t size) {
    std::size_t used = 0;
    while (used < size) {
        const ssize_t n = ::read(fd, static_cast<char*>(buffer) + used, size - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        used += std::size_t(n);
    }
    return ssize_t(used);
}

// Room for `more` bytes after those in `out`: doubling, as the buffer itself would, but never
// past `most`, the most it may hold. A fresh buffer is reserved, since a string's own reserve
// would still double.
template <class buffer> void make_room(buffer& out, std::size_t more, std::size_t most) {
    const std::size_t wanted = out.size() + more;
    if (wanted <= out.capacity()) return;
    buffer bigger;
    bigger.reserve(std::min(std::max(wanted, 2 * out.size()), most));
    bigger.assign(out.begin(), out.end());
    out.swap(bigger);
}

// Up to `limit` bytes from the descriptor, which it closes. With `whole`, a file holding more is
// too_large and nothing of it is kept. The buffer is made once, as long as the file: the size it
// states, or for a whole file that states 0 (files under /proc) the length a first pass counts a
// page at a time. Bytes past that (a file that grows while read) come a page at a time. Every read
// into the page asks for all of it, and a file shorter than a page is read through it: some files
// under /proc refuse odd lengths.
template <class buffer> file_read read_up_to(int fd, std::size_t limit, bool whole, buffer& out) {
    buffer().swap(out); // an old buffer would be held beside the new one, or make it double
    char page[4096];
    const std::size_t most = whole && limit < SIZE_MAX ? limit + 1 : limit;
    struct stat st;
    std::uint64_t expected =
        ::fstat(fd, &st) == 0 && st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
    file_read status = whole && expected > limit ? file_read::too_large : file_read::ok;
    if (status == file_read::ok && whole && expected == 0) {
        ssize_t n = 0;
        while (expected < most && (n = fill(fd, page, sizeof page)) > 0)
            expected += std::uint64_t(n);
        if (n < 0)
            status = file_read::unreadable;
        else if (expected > limit)
            status = file_read::too_large;
        else if (::lseek(fd, 0, SEEK_SET) != 0)
            status = file_read::unreadable;
    }
    if (status == file_read::ok) {
        const std::size_t size = std::size_t(std::min<std::uint64_t>(expected, limit));
        ssize_t n;
        if (size < sizeof page) {
            n = fill(fd, page, sizeof page);
            if (n > 0) out.assign(page, page + std::min(std::size_t(n), most));
        } else {
            out.assign(size, 0);
            n = fill(fd, out.data(), size);
            if (n >= 0 && std::size_t(n) < size) out.resize(std::size_t(n));
        }
        while (n > 0 && out.size() < most) {
            n = fill(fd, page, sizeof page);
            const std::size_t kept = n > 0 ? std::min(std::size_t(n), most - out.size()) : 0;
            make_room(out, kept, most);
            out.insert(out.end(), page, page + kept);
        }
        if (n < 0)
            status = file_read::unreadable;
        else if (out.size() > limit)
            status = file_read::too_large;
    }
    ::close(fd);
    if (status != file_read::ok) buffer().swap(out);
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

// A file made anew, only if nothing at all has the name: O_EXCL refuses even a dangling link.
int create_new(const std::string& path) {
    return ::open(path.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  0644);
}

// A new file beside `path` under a name of its own, so that two running games, or the leftovers
// of a crash, never share or block it.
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
        const int fd = create_new(temp);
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
    descriptor_stream(int fd, bool made)
        : std::ostream(nullptr), buffer_(fd, std::ios::out), made_(made) {
        rdbuf(&buffer_);
    }
    int fd() { return buffer_.fd(); }
    bool close() { return buffer_.close() != nullptr; }
    // Whether the open made the file, rather than finding it there.
    bool made() const { return made_; }

  private:
    __gnu_cxx::stdio_filebuf<char> buffer_; // closes the descriptor
    bool made_;
};

template <class buffer>
file_read read_whole(const std::string& path, std::size_t limit, buffer& out) {
    out.clear();
    file_read status;
    const int fd = open_regular_file(path, status);
    return fd < 0 ? status : read_up_to(fd, limit, true, out);
}

} // namespace

file_read read_regular_file(const std::string& path, std::size_t limit, std::string& out) {
    return read_whole(path, limit, out);
}

file_read read_regular_file(const std::string& path, std::size_t limit,
                            std::vector<unsigned char>& out) {
    return read_whole(path, limit, out);
}

file_read read_regular_prefix(const std::string& path, std::size_t count, std::string& out) {
    out.clear();
    file_read status;
    const int fd = open_regular_file(path, status);
    return fd < 0 ? status : read_up_to(fd, count, false, out);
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
    bool made = true;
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
        if (!existed) fd = create_new(path);
        if (fd < 0) {
            // Whatever is found here (even a file made meanwhile) counts as there before.
            made = false;
            fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        }
        if (fd < 0) return nullptr;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_unique<descriptor_stream>(fd, made);
}

std::unique_ptr<std::ostream> create_write_stream(const std::string& path, bool& taken) {
    const int fd = create_new(path);
    taken = fd < 0 && errno == EEXIST;
    return fd < 0 ? nullptr : std::make_unique<descriptor_stream>(fd, true);
}

bool close_write_stream(std::ostream& stream, const std::string& path) {
    auto* file = dynamic_cast<descriptor_stream*>(&stream);
    // Known before the close, so that a file put at the path meanwhile is not taken for this one.
    struct stat own;
    const bool removable = file && file->made() && ::fstat(file->fd(), &own) == 0;
    // The close writes out the buffer, so it comes before the stream's own failure bits are read.
    const bool closed = file && file->close();
    if (closed && !stream.fail()) return true;
    struct stat now;
    if (removable && ::lstat(path.c_str(), &now) == 0 && now.st_dev == own.st_dev &&
        now.st_ino == own.st_ino)
        ::unlink(path.c_str());
    return false;
}

bool name_taken(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace platform
