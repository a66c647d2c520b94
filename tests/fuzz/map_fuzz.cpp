// Fuzzing map loading: the title and music lines, the level loader through a play scene built
// without a window, then frames of lights and player updates under held keys taken from the
// input. Depends on: the game's map file and play scene (stepped), the scratch folder.
//
// Input: the map file, then n key bytes, then one byte giving n (0 to 63). Each key byte is held
// for a few frames: bits for left, right, up, down, the light and shadow keys, enter and escape.
#include "fuzz_support.h"
#include "scenes/map_file.h"
#include "scenes/play_scene.h"
#include "world/player.h"
#include "window.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

constexpr int frames_per_key = 4;
constexpr int frames_after_keys = 60;
const int mask_keys[8] = {
    lumo::key::left,  lumo::key::right, lumo::key::up, lumo::key::down, '1', '2',
    lumo::key::enter, lumo::key::esc};
std::uint8_t held_mask = 0;

int read_key(int key) {
    for (int bit = 0; bit < 8; ++bit)
        if (held_mask & 1 << bit && mask_keys[bit] == key) return 1;
    return 0;
}

void no_sound(sound&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_log_echo();
    player_key_reader = read_key;
    player_sound_player = no_sound;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enter_scratch_folder();
    std::size_t key_count = size ? data[size - 1] % 64 : 0;
    if (key_count + 1 > size) key_count = 0;
    const std::size_t map_size = size ? size - 1 - key_count : 0;
    const std::uint8_t* keys = data + map_size;

    std::filesystem::create_directories("content/maps/f");
    fuzz::write_file("content/maps/f/1.txt", data, map_size);
    read_map_title("f", 1);
    read_map_music("f", 1);

    play_scene scene(nullptr, "f", 1, play_scene::stepped);
    const int frames = int(key_count) * frames_per_key + frames_after_keys;
    for (int i = 0; i < frames; ++i) {
        held_mask = i / frames_per_key < int(key_count) ? keys[i / frames_per_key] : 0;
        if (scene.step_frame(false)) break;
    }
    held_mask = 0;
    return 0;
}
