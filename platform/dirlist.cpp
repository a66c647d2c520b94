// Folder listing sorted by name, matching the order a Windows listing gives on NTFS.
// Depends on: <dirent.h>.
#include "dirlist.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>

namespace platform {

std::optional<std::vector<std::string>> list_directory(const char* path) {
    if (!path) return std::nullopt;
    DIR* dir = opendir(path);
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    // NTFS keeps names in order of their upper-cased form, so case is ignored ("a" before "B",
    // letters before "_"); names equal but for case fall back to byte order.
    auto folded = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        const std::string fa = folded(a), fb = folded(b);
        return fa != fb ? fa < fb : a < b;
    });
    return names;
}

} // namespace platform
