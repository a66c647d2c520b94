// Where the tests find the source tree, the build tree and the runnable game folder.
// Depends on: the build's compile definitions only.
#pragma once
#include <string>

namespace test_paths {
inline std::string source(const std::string& rel) {
    return std::string(CINDERVAST_SOURCE_DIR) + "/" + rel;
}
inline std::string build(const std::string& rel) {
    return std::string(CINDERVAST_BINARY_DIR) + "/" + rel;
}
inline std::string game(const std::string& rel) {
    return std::string(CINDERVAST_GAME_DIR) + "/" + rel;
}
// A fresh empty folder under the build tree for one test's files.
std::string scratch_dir(const std::string& name);
// The whole file as bytes; "" when it cannot be read.
std::string read_file(const std::string& path);
} // namespace test_paths
