// The content build as a whole: a second run of every generator gives byte-identical files,
// and installing into the game folder leaves the game's own files alone.
// Depends on: the built content/, the content manifest, the content tools.
#include "content_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace content_support;
namespace fs = std::filesystem;

TEST(content_build, generators_rebuild_byte_identical_content) {
    manifest m = read_manifest();
    ASSERT_FALSE(m.outputs.empty());
    std::string dir = test_paths::scratch_dir("content_rebuild");
    // Two at a time: quicker than one by one without crowding the tests that run beside.
    std::vector<pid_t> running(m.outputs.size(), -1);
    for (size_t i = 0; i < m.outputs.size(); ++i) {
        const output& o = m.outputs[i];
        std::string out = dir + "/" + o.rel;
        fs::create_directories(fs::path(out).parent_path());
        std::vector<std::string> cmd = o.command;
        for (std::string& a : cmd)
            if (a == "@OUT@") a = out;
        if (i >= 2) {
            EXPECT_EQ(finish(running[i - 2]), 0) << m.outputs[i - 2].rel;
        }
        running[i] = start(cmd);
    }
    for (size_t i = running.size() >= 2 ? running.size() - 2 : 0; i < running.size(); ++i)
        EXPECT_EQ(finish(running[i]), 0) << m.outputs[i].rel;
    for (const output& o : m.outputs) {
        SCOPED_TRACE(o.rel);
        std::vector<unsigned char> again = read_file(dir + "/" + o.rel);
        std::vector<unsigned char> built = read_file(content(o.rel));
        ASSERT_FALSE(built.empty());
        EXPECT_TRUE(again == built);
    }
}

TEST(content_build, install_replaces_only_our_files) {
    manifest m = read_manifest();
    std::string dir = test_paths::scratch_dir("content_install");
    // What a game that has run leaves behind, beside an outdated file of ours.
    const std::vector<std::pair<std::string, std::string>> own = {
        {"settings.dat", std::string("\x50\x64\x01\x00", 4)},
        {"log.dat", "0"},
        {"fps.dat", "1"},
        {"maps/Episode/progress.dat", "\x03"},
        {"maps/Challenge levels/progress.dat", "\x07"},
    };
    for (auto& f : own) {
        fs::create_directories(fs::path(dir + "/" + f.first).parent_path());
        std::ofstream(dir + "/" + f.first, std::ios::binary) << f.second;
    }
    const std::string stale = m.outputs.front().rel;
    fs::create_directories(fs::path(dir + "/" + stale).parent_path());
    std::ofstream(dir + "/" + stale, std::ios::binary) << "old";
    // A map source tree with a progress-free episode and replays that stay behind, installed
    // the way the build does it.
    std::string maps = test_paths::scratch_dir("content_install_maps");
    fs::create_directories(maps + "/Episode");
    std::ofstream(maps + "/Episode/1.txt") << "A level\n";
    std::ofstream(maps + "/Episode/1.replay") << "map Episode/1\n";
    std::ofstream(maps + "/Episode/1.reader.replay") << "map Episode/1\n";
    std::ofstream(maps + "/README.md") << "Levels\n";

    ASSERT_EQ(
        run({m.cmake, "-DSRC_DIR=" + m.staged_dir, "-DDST_DIR=" + dir, "-P", m.install_script}), 0);
    ASSERT_EQ(run({m.cmake, "-DSRC_DIR=" + maps, "-DDST_DIR=" + dir + "/maps",
                   "-DSKIP_EXT=.replay,.md", "-P", m.install_script}),
              0);

    for (auto& f : own) {
        SCOPED_TRACE(f.first);
        std::vector<unsigned char> bytes = read_file(dir + "/" + f.first);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), f.second);
    }
    EXPECT_TRUE(read_file(dir + "/" + stale) == read_file(m.staged_dir + "/" + stale));
    EXPECT_TRUE(exists(dir + "/maps/Episode/1.txt"));
    EXPECT_FALSE(exists(dir + "/maps/Episode/1.replay"));
    EXPECT_FALSE(exists(dir + "/maps/Episode/1.reader.replay"));
    EXPECT_FALSE(exists(dir + "/maps/README.md"));
    for (auto& e : fs::recursive_directory_iterator(dir))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}
