// Whether a level's map texts can be read where a player meets them. Depends on: level run,
// level elements, play scene, player, replay.
#include "level_texts.h"

#include "level_run.h"
#include "scenes/play_scene.h"
#include "world/player.h"

#include <algorithm>
#include <cstdio>

namespace {

// How the play scene sets map texts: size 18, centred on x, from y down; each glyph as wide
// as the framework's font cell makes it.
constexpr float text_size = 18;
constexpr float glyph_width = text_size * 0.3848684211f;
constexpr float view_size = 256;

bool shows_ink(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code > ' ' && code < 127;
}

// What one text went through while it could be read: the first frame it was outside the view,
// and the views it had to fit, as the bounds every one of them shares.
struct text_watch {
    bool reached = false;
    std::uint32_t outside_frame = 0;
    text_box outside_view{}, shared_view{-1e30f, -1e30f, 1e30f, 1e30f};
};

std::string fault_line(const map_text& t, const text_watch& w) {
    const text_box b = ink_box(t);
    std::string name = t.text;
    name.erase(0, name.find_first_not_of(' '));
    char line[400];
    // Where the text could stand instead: the anchor moves its box along with it.
    const float x_low = w.shared_view.left - (b.left - t.x);
    const float x_high = w.shared_view.right - (b.right - t.x);
    const float y_low = w.shared_view.top, y_high = w.shared_view.bottom - text_size;
    int n = std::snprintf(line, sizeof line,
                          "\"%s\" leaves the view in frame %u: text x %.0f..%.0f y %.0f..%.0f, "
                          "view x %.0f..%.0f y %.0f..%.0f; ",
                          name.c_str(), w.outside_frame, b.left, b.right, b.top, b.bottom,
                          w.outside_view.left, w.outside_view.right, w.outside_view.top,
                          w.outside_view.bottom);
    if (x_low <= x_high && y_low <= y_high)
        std::snprintf(line + n, sizeof line - n, "it fits at x %.0f to %.0f, y %.0f to %.0f", x_low,
                      x_high, y_low, y_high);
    else
        std::snprintf(line + n, sizeof line - n, "no place keeps it in view that long");
    return line;
}

} // namespace

text_box ink_box(const map_text& t) {
    const std::string& s = t.text;
    std::size_t first = 0, last = s.size();
    while (first < last && !shows_ink(s[first])) ++first;
    while (last > first && !shows_ink(s[last - 1])) --last;
    const float x0 = t.x - 0.5f * static_cast<float>(s.size()) * glyph_width;
    return {x0 + static_cast<float>(first) * glyph_width, t.y,
            x0 + static_cast<float>(last) * glyph_width, t.y + text_size};
}

std::vector<std::string> text_view_faults(const replay& r) {
    level_session run(r.episode, r.level);
    if (!run.get_player()) return {"the map has no start point"};
    const std::vector<map_text*>& texts = run.scene().map_texts;
    std::vector<text_watch> watch(texts.size());
    for (const replay_run& keys : r.runs) {
        for (std::uint32_t i = 0; i < keys.frames && !run.completed() && !run.failed(); ++i) {
            run.step(keys.keys);
            // What this frame's drawing uses: the player's life time and the camera.
            const float seconds = static_cast<float>(run.get_player()->get_life_frames()) / 60;
            const text_box view{run.scene().camera_x, run.scene().camera_y,
                                run.scene().camera_x + view_size, run.scene().camera_y + view_size};
            for (std::size_t t = 0; t < texts.size(); ++t) {
                // From half faded in until two seconds later.
                const float alpha = texts[t]->alpha(seconds);
                if (alpha < 0.5f || alpha > 1.5f) continue;
                text_watch& w = watch[t];
                w.reached = true;
                w.shared_view = {std::max(w.shared_view.left, view.left),
                                 std::max(w.shared_view.top, view.top),
                                 std::min(w.shared_view.right, view.right),
                                 std::min(w.shared_view.bottom, view.bottom)};
                const text_box b = ink_box(*texts[t]);
                if (w.outside_frame == 0 && (b.left < view.left || b.right > view.right ||
                                             b.top < view.top || b.bottom > view.bottom)) {
                    w.outside_frame = run.frame();
                    w.outside_view = view;
                }
            }
        }
    }
    std::vector<std::string> faults;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        if (!watch[t].reached) {
            std::string name = texts[t]->text;
            name.erase(0, name.find_first_not_of(' '));
            faults.push_back("\"" + name + "\" is never half faded in before frame " +
                             std::to_string(run.frame()) + ", where the replay ends");
        } else if (watch[t].outside_frame != 0) {
            faults.push_back(fault_line(*texts[t], watch[t]));
        }
    }
    return faults;
}
