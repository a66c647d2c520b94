// Listing the entries of a folder, for the game's list of episodes.
// Depends on: POSIX directory reading.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Names of every entry (folders and files, without "." and "..") in name order ignoring the
// case of ASCII letters, as an NTFS listing gives them; nothing when the folder cannot be opened.
std::optional<std::vector<std::string>> list_directory(const char* path);

} // namespace platform
