// Scratch folders for tests that write files.
// Depends on: std::filesystem.
#include "test_paths.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_paths {
std::string scratch_dir(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(CINDERVAST_BINARY_DIR) / "scratch" / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir.string();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace test_paths
