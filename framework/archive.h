// Resource archives: named files in one bnd file, searched before loose files, cached a frame.
// Depends on: the platform's safe file reading; the window module drops the caches (parts.h
// hooks).

// Layout: "bnd1", then entries back to back: name length (u32, big-endian), name, data length
// (u32, big-endian), data. Every byte after the magic is stored through a fixed byte transform:
// stored = rotate-left-3(byte) XOR 0xA7, undone as byte = rotate-right-3(stored XOR 0xA7).
// tools/lib/bnd_writer.h writes the same layout.
#pragma once
#include "bnd_transform.h"

#include <string>
#include <vector>

namespace lumo {

void set_image_bnd(const char* path);
void set_shader_bnd(const char* path);
// A new buffer (delete[]) with the restored data of the first entry called exactly `name`, its
// length in out_size; null and out_size 0 when the archive image holds no such intact entry.
unsigned char* extract_from_bnd(const unsigned char* data, unsigned int size, const char* name,
                                unsigned int& out_size);

// Internal to the framework.
enum class bnd_archive { image, shader };

// A named file's contents: the archive's entry of that name when the archive is set, readable
// and holds it; else the loose file `name`. False (out untouched) when the loose file cannot be
// opened or read or is larger than the bound for its kind. Reports nothing of the loose file; the
// caller writes its own message. (An archive larger than its bound, or damaged, gets a line.)
bool read_through_archive(bnd_archive which, const char* name, std::vector<unsigned char>& out);
// The same, telling whether the contents came from the archive (the shader loader takes an
// entry of any length but refuses a loose file shorter than 3 bytes).
bool read_through_archive(bnd_archive which, const char* name, std::vector<unsigned char>& out,
                          bool& from_archive);
// The archive's path, "" while none is set.
std::string bnd_path(bnd_archive which);
// How often the archive file has been read from disk, or tried, since start.
unsigned long bnd_disk_reads(bnd_archive which);

} // namespace lumo
