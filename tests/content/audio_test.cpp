// Every sound and music file the game opens is in the built content/ and decodes as Ogg
// Vorbis at 44.1 kHz with a length that fits its use.
// Depends on: the built content/, libvorbisfile.
#include "../../game/audio/music_names.h"
#include "content_support.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <filesystem>
#include <fstream>

using namespace content_support;

namespace {
// The defaults stand for a file that did not open.
struct ogg_facts {
    bool opened = false;
    int channels = 0;
    long rate = 0;
    double seconds = 0.0;
};

ogg_facts probe(const std::string& path) {
    ogg_facts f;
    OggVorbis_File vf;
    // A nonzero return means the file is missing or not Vorbis. The test then sees opened false,
    // with zero channels, rate and length.
    if (ov_fopen(path.c_str(), &vf) != 0) return f;
    f.opened = true;
    vorbis_info* vi = ov_info(&vf, -1);
    f.channels = vi->channels;
    f.rate = vi->rate;
    // Index -1 asks for the whole file. The length comes back in seconds.
    f.seconds = ov_time_total(&vf, -1);
    ov_clear(&vf);
    return f;
}
} // namespace

TEST(content_audio, every_sound_opens_and_is_short) {
    struct row {
        const char* name;
        double min_s, max_s;
    };
    // Each row gives a minimum and maximum length in seconds. Burn's 10 s ceiling equals
    // SOUNDSYS_MEMORY_SECONDS, the longest sound the sound system keeps in memory.
    const row sounds[] = {
        {"jump", 0.05, 1.0},   {"fall", 0.05, 1.0},    {"fall1", 0.05, 1.0},  {"fall2", 0.05, 1.0},
        {"fall3", 0.05, 1.5},  {"light", 0.1, 2.0},    {"shadow", 0.1, 2.0},  {"ready", 0.1, 1.5},
        {"death", 0.2, 3.0},   {"win", 0.3, 3.0},      {"move", 0.02, 0.3},   {"move2", 0.02, 0.3},
        {"select", 0.05, 0.6}, {"select2", 0.05, 0.6}, {"select3", 0.1, 1.0}, {"burn", 1.0, 10.0},
        {"scene1", 0.2, 3.0},  {"scene2", 0.2, 3.0},
    };
    for (const row& r : sounds) {
        std::string path = content(std::string("sound/") + r.name + ".ogg");
        SCOPED_TRACE(path);
        ogg_facts f = probe(path);
        // ASSERT ends the whole test here, so files after the first one that fails to open go
        // unchecked.
        ASSERT_TRUE(f.opened);
        EXPECT_EQ(f.rate, 44100);
        EXPECT_GE(f.seconds, r.min_s);
        EXPECT_LE(f.seconds, r.max_s);
    }
}

TEST(content_audio, music_is_stereo_and_long_enough) {
    const std::string prefix = "content/music/";
    std::string menu = menu_music_file, completion = completion_music_file;
    // rfind from position 0 returns 0 only when the name begins with the prefix.
    ASSERT_EQ(menu.rfind(prefix, 0), 0u);
    ASSERT_EQ(completion.rfind(prefix, 0), 0u);
    ASSERT_NE(menu, completion);

    ogg_facts m = probe(test_paths::game(menu));
    ASSERT_TRUE(m.opened) << menu;
    EXPECT_GE(m.seconds, 30.0);
    // The menu jumps into the completion theme as far as 87.67 s.
    ogg_facts c = probe(test_paths::game(completion));
    ASSERT_TRUE(c.opened) << completion;
    EXPECT_GE(c.seconds, 100.0);

    int tracks = 0;
    // The iteration is non-recursive and every entry counts. A file in music that is not Ogg
    // Vorbis fails to open.
    for (auto& e : std::filesystem::directory_iterator(content("music"))) {
        SCOPED_TRACE(e.path().string());
        ogg_facts f = probe(e.path().string());
        ASSERT_TRUE(f.opened);
        EXPECT_EQ(f.channels, 2);
        EXPECT_EQ(f.rate, 44100);
        EXPECT_LE(f.seconds, 300.0);
        ++tracks;
    }
    // Menu, completion and at least three tracks for the levels to name.
    EXPECT_GE(tracks, 5);
}

TEST(content_audio, every_music_line_of_the_maps_names_a_built_track) {
    namespace fs = std::filesystem;
    if (!fs::is_directory(content("maps"))) GTEST_SKIP() << "no maps in this build";
    for (auto& e : fs::recursive_directory_iterator(content("maps"))) {
        if (e.path().extension() != ".txt") continue;
        std::ifstream in(e.path());
        std::string title;
        // The first line of a map is its title and is never a music line.
        std::getline(in, title);
        for (std::string line; std::getline(in, line);) {
            // The line "ms track1.ogg" passes and yields "track1.ogg". The size check of at least
            // 4 guarantees at least one character of name.
            if (line.rfind("ms", 0) != 0 || line.size() < 4) continue;
            std::string name = line.substr(3); // "ms", one separator, the file name
            // This strips the carriage return left by maps saved with CRLF line ends.
            if (!name.empty() && name.back() == '\r') name.pop_back();
            EXPECT_TRUE(exists(content("music/" + name))) << e.path() << ": " << line;
        }
    }
}
