// bnd archive writer and the file helpers the content tools share.
// Depends on: content_file (writes), <fstream>, the framework's byte transform header.
#include "bnd_writer.h"

#include "content_file.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lumo_tools {

namespace {

// Writes the low 32 bits of `v` most significant byte first, each through the archive byte
// transform. `write_bnd` checks every length against UINT32_MAX before calling, so no higher bits
// are lost; for example, a length of 300 becomes the bytes 0, 0, 1, 44 before the transform.
void put_u32(std::vector<unsigned char>& out, std::uint64_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(bnd_store_byte(static_cast<unsigned char>(v >> shift)));
}
} // namespace

std::vector<unsigned char> write_bnd(const std::vector<bnd_entry>& entries) {
    // The four magic bytes go in raw; only the bytes after them pass through `bnd_store_byte`.
    std::vector<unsigned char> out = {'b', 'n', 'd', '1'};
    for (const bnd_entry& e : entries) {
        // Entries are written in the order given, and duplicate names are written as they come.
        if (e.name.find('\0') != std::string::npos)
            throw std::invalid_argument("bnd entry name holds a zero byte: " + e.name);
        // A throw discards the whole `out`, so no partly written entry ever leaves this function.
        if (e.name.size() > UINT32_MAX || e.data.size() > UINT32_MAX)
            throw std::invalid_argument("bnd entry too long: " + e.name);
        put_u32(out, e.name.size());
        for (char c : e.name) out.push_back(bnd_store_byte(static_cast<unsigned char>(c)));
        put_u32(out, e.data.size());
        for (unsigned char b : e.data) out.push_back(bnd_store_byte(b));
    }
    return out;
}

std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    // The extra parentheses keep this a vector built from two iterators rather than a function
    // declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    // `bad()` separates a real read error from the plain end of file that stops the iterator.
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    if (!content_file::write(path, bytes)) throw std::runtime_error("cannot write " + path);
}

} // namespace lumo_tools
