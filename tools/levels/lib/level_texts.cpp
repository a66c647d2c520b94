// Whether a level's map texts and title can be read where a player meets them. Depends on: level
// run, level elements, menu items, play scene, player, replay.
#include "level_texts.h"

#include "level_run.h"
#include "scenes/menu.h"
#include "scenes/play_scene.h"
#include "world/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Map texts are set as map_text::draw sets them; each glyph as wide as the framework's font cell
// makes it.
constexpr float text_size = map_text::size;
constexpr float glyph_aspect = 0.3848684211f;
constexpr float view_size = 256;
// Menu lines are seen through a 65 degree view whose near plane lies 0.1 units off; at rest a
// line stands 9 units away, and it is hidden while its phase is above 11.5.
constexpr double half_view_angle = 32.5 * 3.14159265358979 / 180;
constexpr float near_plane = 0.1f;
constexpr float rest_depth = 9;
constexpr float hidden_phase = 11.5f;
// How far below the place where they stopped a standing player may settle before they count as
// falling.
constexpr float fall_margin = 3;

bool shows_ink(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code > ' ' && code < 127;
}

// The ink of one line of text centred on x, from `top` down; left == right when none shows.
text_box line_ink(const std::string& s, float x, float top, float size) {
    const float w = size * glyph_aspect;
    std::size_t first = 0, last = s.size();
    while (first < last && !shows_ink(s[first])) ++first;
    while (last > first && !shows_ink(s[last - 1])) --last;
    const float x0 = x - 0.5f * static_cast<float>(s.size()) * w;
    return {x0 + static_cast<float>(first) * w, top, x0 + static_cast<float>(last) * w, top + size};
}

bool overlap(const text_box& a, const text_box& b, float spare) {
    return a.left < b.right + spare && b.left < a.right + spare && a.top < b.bottom + spare &&
           b.top < a.bottom + spare;
}

std::string shown_name(const map_text& t) {
    std::string name = t.text;
    name.erase(0, name.find_first_not_of(' '));
    return name;
}

// What one text went through in one run while it had to be in view: the first frame it was
// not, and the views it had to fit, as the bounds every one of them shares (edges less the
// spare); the first frame it lay under the title; and the first it lay under a standing player.
struct text_watch {
    bool reached = false;
    bool excused = false; // its time to be read was over before the run began
    std::uint32_t outside_frame = 0;
    text_box outside_view{}, shared_view{-1e30f, -1e30f, 1e30f, 1e30f};
    std::uint32_t title_frame = 0;
    text_box title_text{}, title{};
    std::uint32_t player_frame = 0;
    text_box player{};
};

// One way through the level: the replay, or a player standing still.
class text_follower {
  public:
    text_follower(const std::vector<map_text*>& texts, std::string how, bool standing)
        : texts_(texts), how_(std::move(how)), standing_(standing), watch_(texts.size()) {}

    // Once, before the first frame the run follows.
    void start(const player& p) {
        const float seconds = static_cast<float>(p.get_life_frames()) / 60;
        for (std::size_t t = 0; t < texts_.size(); ++t)
            watch_[t].excused = standing_ && texts_[t]->alpha(seconds) > 1.5f;
    }

    // What this frame's drawing shows: the player's life time, the camera and the title.
    void frame(level_session& run) {
        play_scene& scene = run.scene();
        const float seconds = static_cast<float>(run.get_player()->get_life_frames()) / 60;
        const text_box view{scene.camera_x, scene.camera_y, scene.camera_x + view_size,
                            scene.camera_y + view_size};
        const text_box inner{view.left + text_spare, view.top + text_spare, view.right - text_spare,
                             view.bottom - text_spare};
        text_box title{};
        const bool title_shown = title_box(*scene.title_item, title);
        for (std::size_t t = 0; t < texts_.size(); ++t) {
            const float alpha = texts_[t]->alpha(seconds);
            if (alpha < 0.5f) continue; // not half faded in yet
            text_watch& w = watch_[t];
            const text_box b = ink_box(*texts_[t]);
            const text_box in_view{b.left - view.left, b.top - view.top, b.right - view.left,
                                   b.bottom - view.top};
            if (title_shown && w.title_frame == 0 && overlap(in_view, title, text_spare)) {
                w.title_frame = run.frame();
                w.title_text = in_view;
                w.title = title;
            }
            // A player who stands over a text hides it, however long ago it came.
            if (standing_ && w.player_frame == 0) {
                const player& p = *run.get_player();
                const text_box figure = player_box(p.get_x(), p.get_y());
                if (overlap(b, figure, 0)) {
                    w.player_frame = run.frame();
                    w.player = figure;
                }
            }
            // The replay must show a text for two seconds; one who stands still, as long as
            // they stand.
            if (standing_ ? w.excused : alpha > 1.5f) continue;
            w.reached = true;
            w.shared_view = {std::max(w.shared_view.left, inner.left),
                             std::max(w.shared_view.top, inner.top),
                             std::min(w.shared_view.right, inner.right),
                             std::min(w.shared_view.bottom, inner.bottom)};
            if (w.outside_frame == 0 && (b.left < inner.left || b.right > inner.right ||
                                         b.top < inner.top || b.bottom > inner.bottom)) {
                w.outside_frame = run.frame();
                w.outside_view = view;
            }
        }
    }

    void faults(std::uint32_t last_frame, std::vector<std::string>& out) const {
        for (std::size_t t = 0; t < texts_.size(); ++t) {
            const text_watch& w = watch_[t];
            const std::string name = shown_name(*texts_[t]);
            if (!standing_ && !w.reached)
                out.push_back("\"" + name + "\" is never half faded in before frame " +
                              std::to_string(last_frame) + ", where the replay ends");
            if (w.outside_frame != 0) out.push_back(outside_line(*texts_[t], w));
            if (w.title_frame != 0) {
                char line[400];
                std::snprintf(line, sizeof line,
                              "\"%s\" meets the title in frame %u%s: in the view, text x "
                              "%.0f..%.0f y %.0f..%.0f, title x %.0f..%.0f y %.0f..%.0f",
                              name.c_str(), w.title_frame, how_.c_str(), w.title_text.left,
                              w.title_text.right, w.title_text.top, w.title_text.bottom,
                              w.title.left, w.title.right, w.title.top, w.title.bottom);
                out.push_back(line);
            }
            if (w.player_frame != 0) {
                const text_box b = ink_box(*texts_[t]);
                char line[400];
                std::snprintf(line, sizeof line,
                              "\"%s\" lies under the player in frame %u%s: text x %.0f..%.0f y "
                              "%.0f..%.0f, player x %.1f..%.1f y %.1f..%.1f",
                              name.c_str(), w.player_frame, how_.c_str(), b.left, b.right, b.top,
                              b.bottom, w.player.left, w.player.right, w.player.top,
                              w.player.bottom);
                out.push_back(line);
            }
        }
    }

  private:
    std::string outside_line(const map_text& t, const text_watch& w) const {
        const text_box b = ink_box(t);
        char line[500];
        // Where the text could stand instead: the anchor moves its box along with it.
        const float x_low = w.shared_view.left - (b.left - t.x);
        const float x_high = w.shared_view.right - (b.right - t.x);
        const float y_low = w.shared_view.top, y_high = w.shared_view.bottom - text_size;
        int n = std::snprintf(line, sizeof line,
                              "\"%s\" leaves the view in frame %u%s: text x %.0f..%.0f y "
                              "%.0f..%.0f, view x %.0f..%.0f y %.0f..%.0f; ",
                              shown_name(t).c_str(), w.outside_frame, how_.c_str(), b.left, b.right,
                              b.top, b.bottom, w.outside_view.left, w.outside_view.right,
                              w.outside_view.top, w.outside_view.bottom);
        if (x_low <= x_high && y_low <= y_high)
            std::snprintf(line + n, sizeof line - n, "it fits at x %.0f to %.0f, y %.0f to %.0f",
                          x_low, x_high, y_low, y_high);
        else
            std::snprintf(line + n, sizeof line - n, "no place keeps it in view that long");
        return line;
    }

    const std::vector<map_text*>& texts_;
    std::string how_;
    bool standing_;
    std::vector<text_watch> watch_;
};

// A player who plays the replay's first `replay_frames` frames and then stands still.
void follow_standing(const replay& r, std::uint32_t replay_frames, const std::string& how,
                     std::vector<std::string>& out) {
    level_session run(r.episode, r.level);
    for (std::uint32_t f = 0; f < replay_frames && !run.completed() && !run.failed(); ++f)
        run.step(r.keys_at(f));
    if (run.completed() || run.failed()) return;
    text_follower follower(run.scene().map_texts, how, true);
    const player& p = *run.get_player();
    follower.start(p);
    // Standing ends where the floor gives way: a falling player reads no more.
    const float stood = p.get_y();
    for (std::uint32_t f = 0; f < standing_frames && !run.completed() && !run.failed(); ++f) {
        run.step(0);
        if (p.get_y() > stood + fall_margin) break;
        follower.frame(run);
    }
    follower.faults(run.frame(), out);
}

// The title at rest, followed through its flight in and the start of its flight out; the
// player is left idle, which the title does not see.
void check_title_at_rest(const replay& r, std::vector<std::string>& out) {
    level_session run(r.episode, r.level);
    for (std::uint32_t f = 0; f < 240; ++f) {
        run.step(0);
        const menu_item& title = *run.scene().title_item;
        text_box b{};
        if (title.phase > title_rest_phase || !title_box(title, b)) continue;
        if (b.left >= text_spare && b.right <= view_size - text_spare && b.top >= text_spare &&
            b.bottom <= view_size - text_spare)
            continue;
        char line[400];
        std::snprintf(line, sizeof line,
                      "the title \"%s\" leaves the view at rest in frame %u: x %.1f..%.1f y "
                      "%.1f..%.1f, view 0..%.0f with %.0f to spare",
                      title.text.c_str(), run.frame(), b.left, b.right, b.top, b.bottom, view_size,
                      text_spare);
        out.push_back(line);
        return;
    }
}

} // namespace

text_box ink_box(const map_text& t) {
    return line_ink(t.text, t.x, t.y, text_size);
}

text_box player_box(float x, float y) {
    return {x - 5.5f, y - 7, x + 5.5f, y + 4};
}

bool title_box(const menu_item& title, text_box& out) {
    if (title.phase > hidden_phase) return false;
    // The line flies along the view's axis; its turn is left out.
    const float depth = rest_depth - (title.phase + title.highlight);
    if (depth <= near_plane) return false;
    const text_box ink =
        line_ink(title.text, title.x, title.y + title.offset - title.size / 2, title.size);
    if (ink.right <= ink.left) return false;
    const float scale = static_cast<float>(view_size / 2 / std::tan(half_view_angle)) / depth;
    const float mid = view_size / 2;
    out = {mid + ink.left * scale, mid + ink.top * scale, mid + ink.right * scale,
           mid + ink.bottom * scale};
    return true;
}

std::vector<std::string> text_view_faults(const replay& r) {
    std::vector<std::string> faults;
    std::vector<std::uint32_t> checkpoint_frames;
    {
        level_session run(r.episode, r.level);
        if (!run.get_player()) return {"the map has no start point"};
        text_follower follower(run.scene().map_texts, "", false);
        follower.start(*run.get_player());
        std::size_t kept = run.get_player()->checkpoints.size();
        std::uint32_t newest = run.get_player()->checkpoints.back().life_frames;
        for (std::uint32_t f = 0; f < r.frame_count() && !run.completed() && !run.failed(); ++f) {
            run.step(r.keys_at(f));
            follower.frame(run);
            const std::vector<checkpoint>& c = run.get_player()->checkpoints;
            if (c.size() != kept || c.back().life_frames != newest)
                checkpoint_frames.push_back(run.frame());
            kept = c.size();
            newest = c.back().life_frames;
        }
        follower.faults(run.frame(), faults);
    }
    follow_standing(r, 0, " of a player standing still from the start", faults);
    for (std::uint32_t f : checkpoint_frames)
        follow_standing(
            r, f, " of a player standing still from the checkpoint of frame " + std::to_string(f),
            faults);
    check_title_at_rest(r, faults);
    return faults;
}
