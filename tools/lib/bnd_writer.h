// Writes bnd resource archives: the magic "bnd1", then per entry the name length, name, data
// length and data, every byte after the magic stored through the archive byte transform.
// Depends on: the standard library and the framework's header-only byte transform.
#pragma once
#include "bnd_transform.h"

#include <string>
#include <vector>

namespace lumo_tools {

using lumo::bnd_restore_byte;
using lumo::bnd_store_byte;

struct bnd_entry {
    std::string name; // exact name the loaders will ask for, e.g. "font.imf"
    std::vector<unsigned char> data;
};

// The whole archive in memory. Throws std::invalid_argument for a name holding a zero byte or
// a name or data longer than 2^32 - 1 bytes.
std::vector<unsigned char> write_bnd(const std::vector<bnd_entry>& entries);

// Reads a file whole; throws std::runtime_error when it cannot be read.
std::vector<unsigned char> read_file(const std::string& path);
// Replaces a file through a temporary one (content_file::write); throws std::runtime_error
// when it cannot be written.
void write_file(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace lumo_tools
