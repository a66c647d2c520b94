// Resource archives: entry lookup, the two archive paths and their one-frame caches.
// Depends on: the platform's safe file reading and file bounds; loggers; parts.h (frame pump and
// quit hooks defined here).
#include "archive.h"

#include "file_bounds.h"
#include "log.h"
#include "parts.h"
#include "regular_file.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lumo {

namespace {

// An archive is read at most once a frame, whether the read gives its bytes or fails: a missing
// or refused archive would otherwise be read again for every image or shader asked for.
struct archive_state {
    std::unique_ptr<std::string> path;
    bool read = false;   // in this frame
    bool cached = false; // and `bytes` hold it
    std::string bytes;   // as stored on disk
    unsigned long disk_reads = 0;

    void drop_cache() {
        read = cached = false;
        std::string().swap(bytes);
    }
};

archive_state image_archive;
archive_state shader_archive;

archive_state& state_of(bnd_archive which) {
    return which == bnd_archive::image ? image_archive : shader_archive;
}

void set_path(archive_state& a, const char* path) {
    if (path) {
        a.path.reset(new std::string(path));
    } else {
        a.path.reset();
        a.drop_cache();
    }
}

std::uint64_t read_u32(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | bnd_restore_byte(p[i]);
    return v;
}

bool stored_name_is(const unsigned char* stored, std::uint64_t length, const char* name) {
    if (std::strlen(name) != length) return false;
    for (std::uint64_t i = 0; i < length; ++i)
        if (bnd_restore_byte(stored[i]) != static_cast<unsigned char>(name[i])) return false;
    return true;
}

const unsigned char* as_bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

struct stored_entry {
    const unsigned char* name; // stored bytes
    std::uint64_t name_length;
    const unsigned char* data; // stored bytes
    std::uint64_t data_length;
};

enum class walk { stopped, whole, damaged, not_an_archive };

// Walks the intact entries in order, calling visit(entry) until it gives true. A walk that ends
// at an entry running past the end is damaged; 1 to 3 spare bytes after the last entry are not.
template <class visit_fn>
walk walk_entries(const unsigned char* data, unsigned int size, visit_fn&& visit) {
    if (!data || size < 4 || std::memcmp(data, "bnd1", 4) != 0) return walk::not_an_archive;
    // 64-bit positions: a length near 2^32 ends the walk instead of wrapping into range.
    const std::uint64_t end = size;
    std::uint64_t pos = 4;
    while (pos + 4 <= end) {
        const std::uint64_t name_length = read_u32(data + pos);
        if (pos + 4 + name_length + 4 > end) return walk::damaged;
        const std::uint64_t data_length = read_u32(data + pos + 4 + name_length);
        const std::uint64_t next = pos + 8 + name_length + data_length;
        if (next > end) return walk::damaged;
        if (visit(stored_entry{data + pos + 4, name_length, data + pos + 8 + name_length,
                               data_length}))
            return walk::stopped;
        pos = next;
    }
    return walk::whole;
}

// The first intact entry called exactly `name`.
bool find_entry(const unsigned char* data, unsigned int size, const char* name,
                stored_entry& found) {
    return name && walk_entries(data, size, [&](const stored_entry& e) {
                       found = e;
                       return stored_name_is(e.name, e.name_length, name);
                   }) == walk::stopped;
}

// Where the walk over the entries breaks, told in a line that names the archive and the last
// intact entry; "" for an archive that is whole.
std::string damage_of(const std::string& bytes, const std::string& path) {
    std::string last;
    switch (walk_entries(as_bytes(bytes), static_cast<unsigned int>(bytes.size()),
                         [&](const stored_entry& e) {
                             last.clear();
                             for (std::uint64_t i = 0; i < e.name_length; ++i)
                                 last += char(bnd_restore_byte(e.name[i]));
                             return false;
                         })) {
    case walk::not_an_archive:
        return path + " is not a bnd archive";
    case walk::damaged:
        return path + " is damaged " +
               (last.empty() ? "at its first entry" : "after its entry " + last);
    default:
        return "";
    }
}

// The entry's data restored, into `out`.
void restore(const stored_entry& e, unsigned char* out) {
    for (std::uint64_t i = 0; i < e.data_length; ++i) out[i] = bnd_restore_byte(e.data[i]);
}

} // namespace

void set_image_bnd(const char* path) {
    set_path(image_archive, path);
}
void set_shader_bnd(const char* path) {
    set_path(shader_archive, path);
}

unsigned char* extract_from_bnd(const unsigned char* data, unsigned int size, const char* name,
                                unsigned int& out_size) {
    out_size = 0;
    stored_entry entry{};
    if (!find_entry(data, size, name, entry)) return nullptr;
    unsigned char* out = new unsigned char[entry.data_length];
    restore(entry, out);
    out_size = static_cast<unsigned int>(entry.data_length);
    return out;
}

bool read_through_archive(bnd_archive which, const char* name, std::vector<unsigned char>& out) {
    bool from_archive = false;
    return read_through_archive(which, name, out, from_archive);
}

bool read_through_archive(bnd_archive which, const char* name, std::vector<unsigned char>& out,
                          bool& from_archive) {
    from_archive = false;
    if (!name) return false;
    archive_state& a = state_of(which);
    if (a.path && !a.read) {
        a.read = true;
        ++a.disk_reads;
        const platform::file_read status =
            platform::read_regular_file(*a.path, platform::max_archive_bytes, a.bytes);
        a.cached = status == platform::file_read::ok;
        // Once a read: entries before the damage are still found, those after it fall back to
        // loose files, whose failure alone would not name the archive.
        std::string problem;
        if (status == platform::file_read::too_large)
            problem = *a.path + " is larger than " +
                      std::to_string(platform::max_archive_bytes >> 20) + " MiB";
        else if (a.cached)
            problem = damage_of(a.bytes, *a.path);
        if (!problem.empty() && logging_enabled()) log_error << "LUMO Error: " << problem << endl;
    }
    stored_entry entry{};
    if (a.path && a.cached &&
        find_entry(as_bytes(a.bytes), static_cast<unsigned int>(a.bytes.size()), name, entry)) {
        out.resize(entry.data_length);
        restore(entry, out.data());
        from_archive = true;
        return true;
    }
    // Swapped in, not copied: the file is held once (out stays as it was on a failure).
    std::vector<unsigned char> loose;
    const std::size_t bound =
        which == bnd_archive::image ? platform::max_image_bytes : platform::max_shader_bytes;
    if (platform::read_regular_file(name, bound, loose) != platform::file_read::ok) return false;
    out.swap(loose);
    return true;
}

std::string bnd_path(bnd_archive which) {
    const archive_state& a = state_of(which);
    return a.path ? *a.path : "";
}

unsigned long bnd_disk_reads(bnd_archive which) {
    return state_of(which).disk_reads;
}

namespace parts {
void drop_archive_caches() {
    image_archive.drop_cache();
    shader_archive.drop_cache();
}
void forget_archives() {
    set_image_bnd(nullptr);
    set_shader_bnd(nullptr);
}
} // namespace parts

} // namespace lumo
