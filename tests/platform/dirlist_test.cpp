// Folder listing: every entry but "." and "..", in name order with ASCII case ignored.
// Depends on: the platform folder listing.
#include "dirlist.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// The expected order compares bytes with ASCII case ignored: "10" comes before "2" because it is
// compared as text, not as a number; "B" comes before "b" when they tie; "_x" follows "Zed"; and a
// name with bytes above 0x7F comes last.
TEST(dirlist, folders_and_files_in_name_order_ignoring_case) {
    namespace fs = std::filesystem;
    const std::string dir = test_paths::scratch_dir("dirlist");
    for (const char* name : {"b", "Challenge levels", "a", "Zed", "10", "2", "_x", "B"})
        fs::create_directory(dir + "/" + name);
    // Each temporary ofstream creates an empty file, so files and folders are sorted together in
    // one listing.
    for (const char* name : {"notes.txt", "\xc3\xa9t\xc3\xa9"}) std::ofstream(dir + "/" + name);

    auto names = platform::list_directory(dir.c_str());
    ASSERT_TRUE(names);
    const std::vector<std::string> want = {"10",        "2",
                                           "a",         "B",
                                           "b",         "Challenge levels",
                                           "notes.txt", "Zed",
                                           "_x",        "\xc3\xa9t\xc3\xa9"};
    EXPECT_EQ(*names, want);
}

// An empty folder gives an engaged but empty result, while a missing path or a null one gives no
// result at all.
TEST(dirlist, empty_and_missing_folders_differ) {
    const std::string dir = test_paths::scratch_dir("dirlist_empty");
    auto empty = platform::list_directory(dir.c_str());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(platform::list_directory((dir + "/missing").c_str()));
    EXPECT_FALSE(platform::list_directory(nullptr));
}
