// Resource archives: entry lookup, the two archive paths and their one-frame caches.
// Depends on: C stdio; parts.h (frame pump and quit hooks defined here).
#include "archive.h"

#include "parts.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lumo {

namespace {

struct archive_state {
    std::unique_ptr<std::string> path;
    bool cached = false;
    std::vector<unsigned char> bytes; // as stored on disk
    unsigned long disk_reads = 0;

    void drop_cache() {
        cached = false;
        std::vector<unsigned char>().swap(bytes);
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

// Reads a whole file; false when it cannot be opened or a read fails (a directory, say).
bool read_whole_file(const char* path, std::vector<unsigned char>& out, std::size_t limit) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[1 << 16];
    bool ok = true;
    for (;;) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, f);
        if (got > limit - bytes.size()) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    if (ok) out.swap(bytes);
    return ok;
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
    if (a.path && !a.cached && read_whole_file(a.path->c_str(), a.bytes, UINT32_MAX)) {
        a.cached = true;
        ++a.disk_reads;
    }
    const unsigned char* entry = nullptr;
    std::uint64_t length = 0;
    if (a.path && a.cached &&
        find_entry(a.bytes.data(), static_cast<unsigned int>(a.bytes.size()), name, entry,
                   length)) {
        out.resize(length);
        for (std::uint64_t i = 0; i < length; ++i) out[i] = bnd_restore_byte(entry[i]);
        from_archive = true;
        return true;
    }
    return read_whole_file(name, out, SIZE_MAX);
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
