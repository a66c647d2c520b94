// Fuzzing the archive reader: lookup and extraction by name from bytes in memory, and the same
// bytes read from disk as the image archive. Depends on: lumo archives, the scratch folder.
#include "archive.h"
#include "fuzz_support.h"
#include "parts.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The names of the entries as the reader would walk them; the walk stops where the reader's
// would, but never trusts a length further than the bytes.
std::vector<std::string> entry_names(const unsigned char* data, std::size_t size) {
    std::vector<std::string> names;
    if (size < 4 || std::memcmp(data, "bnd1", 4) != 0) return names;
    auto u32 = [&](std::size_t at) {
        std::uint64_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | lumo::bnd_restore_byte(data[at + i]);
        return v;
    };
    std::uint64_t pos = 4;
    while (pos + 4 <= size && names.size() < 16) {
        std::uint64_t name_length = u32(pos);
        if (pos + 8 + name_length > size) break;
        std::string name;
        for (std::uint64_t i = 0; i < name_length; ++i)
            name += static_cast<char>(lumo::bnd_restore_byte(data[pos + 4 + i]));
        names.push_back(name);
        pos += 8 + name_length + u32(pos + 4 + name_length);
    }
    return names;
}

// The extraction from memory and the read through the image archive must agree.
void look_up(const unsigned char* data, std::size_t size, const std::string& name) {
    if (name.find('\0') != std::string::npos) return; // not a name a caller can ask for
    unsigned int out_size = 1;
    unsigned char* got =
        lumo::extract_from_bnd(data, static_cast<unsigned int>(size), name.c_str(), out_size);
    if (!got && out_size != 0) std::abort();
    // A name with a slash could reach outside the scratch folder as a loose file.
    if (name.find('/') == std::string::npos && !name.empty()) {
        lumo::parts::drop_archive_caches();
        std::vector<unsigned char> read;
        bool from_archive = false;
        bool ok =
            lumo::read_through_archive(lumo::bnd_archive::image, name.c_str(), read, from_archive);
        if (from_archive != (got != nullptr)) std::abort();
        if (from_archive && (!ok || read.size() != out_size ||
                             (out_size && std::memcmp(read.data(), got, out_size) != 0)))
            std::abort();
    }
    delete[] got;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_log_echo();
    lumo::set_image_bnd("images.bnd"); // in the scratch folder
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enter_scratch_folder();
    if (size > UINT32_MAX) return -1;
    fuzz::write_file("images.bnd", data, size);
    for (const std::string& name : entry_names(data, size)) look_up(data, size, name);
    // A name of the input's own choosing: the last byte gives its length, the bytes before it
    // the name; they stay part of the archive too.
    if (size > 0) {
        std::size_t length = data[size - 1] % 33;
        if (length < size)
            look_up(data, size,
                    std::string(reinterpret_cast<const char*>(data) + size - 1 - length, length));
    }
    // Null and short images, and a null name.
    unsigned int out_size = 1;
    if (lumo::extract_from_bnd(nullptr, 0, "a", out_size) || out_size) std::abort();
    if (lumo::extract_from_bnd(data, static_cast<unsigned int>(size), nullptr, out_size))
        std::abort();
    return 0;
}
