// Resource archives: entry lookup, the two archive paths and their one-frame caches.
// Depends on: the platform's safe file reading; loggers; parts.h (frame pump and quit hooks
// defined here).
#include "archive.h"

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

struct archive_state {
    std::unique_ptr<std::string> path;
    bool cached = false;
    std::string bytes; // as stored on disk
    unsigned long disk_reads = 0;

    void drop_cache() {
        cached = false;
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

// Reads a whole file, never waiting on a FIFO or device; false when it cannot be opened, is not
// a regular file or holds more than `limit` bytes.
bool read_whole_file(const std::string& path, std::string& out, std::size_t limit) {
    std::string bytes;
    if (platform::read_regular_file(path, limit, bytes) != platform::file_read::ok) return false;
    out.swap(bytes);
    return true;
}

const unsigned char* as_bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

} // namespace

void set_image_bnd(const char* path) {
    set_path(image_archive, path);
}
void set_shader_bnd(const char* path) {
    set_path(shader_archive, path);
}

namespace {
// The first intact entry called exactly `name`: its stored data and length.
bool find_entry(const unsigned char* data, unsigned int size, const char* name,
                const unsigned char*& entry, std::uint64_t& length) {
    if (!data || !name || size < 4 || std::memcmp(data, "bnd1", 4) != 0) return false;
    // 64-bit positions: a length near 2^32 ends the walk instead of wrapping into range.
    const std::uint64_t end = size;
    std::uint64_t pos = 4;
    while (pos + 4 <= end) {
        std::uint64_t name_length = read_u32(data + pos);
        if (pos + 4 + name_length + 4 > end) return false;
        std::uint64_t data_length = read_u32(data + pos + 4 + name_length);
        std::uint64_t next = pos + 8 + name_length + data_length;
        if (next > end) return false;
        if (stored_name_is(data + pos + 4, name_length, name)) {
            entry = data + pos + 8 + name_length;
            length = data_length;
            return true;
        }
        pos = next;
    }
    return false;
}
} // namespace

namespace {
// Where the walk over the entries breaks, told in a line that names the archive and the last
// intact entry; "" for an archive that is whole.
std::string damage_of(const std::string& bytes, const std::string& path) {
    if (bytes.size() < 4 || bytes.compare(0, 4, "bnd1") != 0) return path + " is not a bnd archive";
    const unsigned char* data = as_bytes(bytes);
    const std::uint64_t end = bytes.size();
    std::uint64_t pos = 4;
    std::string last;
    while (pos + 4 <= end) {
        const std::uint64_t name_length = read_u32(data + pos);
        const std::uint64_t next =
            pos + 4 + name_length + 4 > end
                ? end + 1
                : pos + 8 + name_length + read_u32(data + pos + 4 + name_length);
        if (next > end)
            return path + " is damaged " +
                   (last.empty() ? "at its first entry" : "after its entry " + last);
        last.clear();
        for (std::uint64_t i = 0; i < name_length; ++i)
            last += char(bnd_restore_byte(data[pos + 4 + i]));
        pos = next;
    }
    return "";
}
} // namespace

unsigned char* extract_from_bnd(const unsigned char* data, unsigned int size, const char* name,
                                unsigned int& out_size) {
    out_size = 0;
    const unsigned char* entry = nullptr;
    std::uint64_t length = 0;
    if (!find_entry(data, size, name, entry, length)) return nullptr;
    unsigned char* out = new unsigned char[length];
    for (std::uint64_t i = 0; i < length; ++i) out[i] = bnd_restore_byte(entry[i]);
    out_size = static_cast<unsigned int>(length);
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
    if (a.path && !a.cached && read_whole_file(*a.path, a.bytes, UINT32_MAX)) {
        a.cached = true;
        ++a.disk_reads;
        // Once a read: entries before the damage are still found, those after it fall back to
        // loose files, whose failure alone would not name the archive.
        const std::string damage = damage_of(a.bytes, *a.path);
        if (!damage.empty() && logging_enabled()) log_error << "LUMO Error: " << damage << endl;
    }
    const unsigned char* entry = nullptr;
    std::uint64_t length = 0;
    if (a.path && a.cached &&
        find_entry(as_bytes(a.bytes), static_cast<unsigned int>(a.bytes.size()), name, entry,
                   length)) {
        out.resize(length);
        for (std::uint64_t i = 0; i < length; ++i) out[i] = bnd_restore_byte(entry[i]);
        from_archive = true;
        return true;
    }
    std::string loose;
    if (!read_whole_file(name, loose, SIZE_MAX)) return false;
    out.assign(loose.begin(), loose.end());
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
