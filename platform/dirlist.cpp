// Folder listing sorted by name, matching the order a Windows listing gives on NTFS.
// Depends on: <dirent.h>.
#include "dirlist.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <utility>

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
    // Each name is folded once, not again in every comparison.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) {
        std::string key = name;
        for (char& c : key)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        keyed.emplace_back(std::move(key), std::move(name));
    }
    std::sort(keyed.begin(), keyed.end());
    for (size_t i = 0; i < keyed.size(); ++i) names[i] = std::move(keyed[i].second);
    return names;
}

} // namespace platform
