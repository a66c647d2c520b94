// Reading and writing files that anyone may have replaced with something else. Reads take only
// regular files (a link is read through), never wait and stop at a bound. No write goes through a
// symbolic link: one at the path is replaced by a plain file. A save puts a new file in place by a
// rename, so other hard links keep the old bytes (only where the folder forbids a new file does it
// write over the file itself); a log file is written in place, through its hard links too.
// Depends on: POSIX files.
#pragma once
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace platform {

enum class file_read {
    ok,
    // Nothing has this name (or only a dangling link), or a folder on the way is a file.
    missing,
    // Something is there but may not be opened or read: no permission, an I/O error, a link loop.
    unreadable,
    not_a_file, // a folder, FIFO, device or socket: never opened for reading, or not read
    too_large   // longer than the bound
};

// The whole file, with the bounds of file_bounds.h. too_large when it holds more than `limit`
// bytes: refused by the size it states before a byte is read, or, for a file that states 0 (as
// under /proc) or grows, once `limit` bytes are read. Memory: the file's bytes and a page; a file
// that grows while read, never more than `limit` + 1 bytes and a page. As text or as bytes, each
// read straight into `out`.
file_read read_regular_file(const std::string& path, std::size_t limit, std::string& out);
file_read read_regular_file(const std::string& path, std::size_t limit,
                            std::vector<unsigned char>& out);
// At most the first `count` bytes (a few); a longer file is no failure.
file_read read_regular_prefix(const std::string& path, std::size_t count, std::string& out);
// Whether the file could be read, without reading it.
file_read check_regular_file(const std::string& path);
// An open descriptor (closed on exec) of a regular file for a reader that streams it itself, or
// -1 with the reason in `status`. O_NONBLOCK, with which it is opened, means nothing to a regular
// file.
int open_regular_file(const std::string& path, file_read& status);

enum class file_write {
    ok,
    replaced_link, // the path was a symbolic link: the link itself is now a regular file
    failed         // nothing changed; a folder, FIFO, device or socket counts as not writable
};

// Puts `bytes` in place of the file at `path` so that whoever reads it, at any moment, finds the
// old bytes or the new ones whole. A regular file keeps its permissions and is left alone when it
// may not be written. Where the folder allows no new file, the bytes go over the old ones in place.
file_write replace_file(const std::string& path, const std::string& bytes);
// Opens `path` emptied, for writing from its start, creating it when missing; none when it cannot
// be a regular file. A symbolic link there is replaced by a new regular file, never written
// through, and `replaced_link` tells so.
std::unique_ptr<std::ostream> open_write_stream(const std::string& path, bool& replaced_link);
// Opens `path` for writing only by making it anew: none when anything at all has the name (a
// dangling link or a FIFO too; `taken` then tells so) or it cannot be made.
std::unique_ptr<std::ostream> create_write_stream(const std::string& path, bool& taken);
// Closes a stream that open_write_stream or create_write_stream opened at `path`. When any byte
// did not reach the file (a full disk, a size limit, an I/O error, a failed close), false; a file
// that the open made is then removed, one that was there before is left as the writes left it.
bool close_write_stream(std::ostream& stream, const std::string& path);
// Whether anything at all has this name: a dangling link or a FIFO too.
bool name_taken(const std::string& path);

} // namespace platform
