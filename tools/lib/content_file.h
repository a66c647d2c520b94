// Writes one output file of the content tools without ever leaving it half written: the bytes
// go to a temporary file beside it, which then replaces the old file in one rename.
// Depends on the C++ standard library only.
#pragma once
#include <string>
#include <vector>

namespace content_file {

// Creates missing parent folders. Returns false (and leaves any old file alone) on failure.
bool write(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace content_file
