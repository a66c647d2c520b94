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
    // std::string compares as unsigned bytes.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace platform
