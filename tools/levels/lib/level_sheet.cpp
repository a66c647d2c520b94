// A contact sheet of every shipped level: each level's opening picture drawn by the real play
// scene in a window, under its episode, number and title, in one PNG for review.
// Depends on: level run, play scene drawing, lumo window and archives, the content tools'
// canvas (PNG and fonts).
#include "level_sheet.h"

#include "archive.h"
#include "level_run.h"
#include "scenes/map_file.h"
#include "scenes/play_scene.h"
#include "window.h"

#include <GL/gl.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <memory>

namespace {

constexpr int tile = 256, caption = 22, gap = 6, columns = 8;

// The window's back buffer, top row first.
canvas_art::canvas read_picture() {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(tile) * tile * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, tile, tile, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    canvas_art::canvas c(tile, tile);
    for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x) {
            const unsigned char* p =
                &bytes[(static_cast<std::size_t>(tile - 1 - y) * tile + x) * 4];
            c.at(x, y) = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
        }
    return c;
}

} // namespace

bool draw_level_pictures(std::vector<level_picture>& out, std::string& error) {
    out.clear();
    const std::vector<episode_levels> episodes = list_shipped_levels("content/maps");
    if (episodes.empty()) {
        error = "no levels under content/maps";
        return false;
    }
    lumo::set_image_bnd("content/images.bnd");
    lumo::set_shader_bnd("content/shaders.bnd");
    lumo::set_stencil_bits(8); // the light passes work through the stencil
    const bool opened = lumo::open_window(tile, tile, false);
    lumo::set_stencil_bits(0);
    if (!opened) {
        error = std::string("cannot open a window: ") + lumo::get_error_string();
        lumo::quit();
        return false;
    }
    // The colour the game clears to once its splash is over: the air is painted over it.
    glClearColor(0, 150 / 255.0f, 75 / 255.0f, 1);
    for (const episode_levels& e : episodes) {
        for (int level = 1; level <= e.levels; ++level) {
            const auto number = static_cast<std::uint8_t>(level);
            {
                level_session run(e.episode, number);
                run.step(0);
                run.scene().frame = 10; // past the opening noise
                glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                run.scene().draw();
            }
            out.push_back({e.episode + " " + std::to_string(level) + ": " +
                               read_map_title(e.episode.c_str(), number),
                           read_picture()});
            lumo::poll_events();
        }
    }
    lumo::quit();
    return true;
}

bool write_level_sheet(const std::vector<level_picture>& pictures, const std::string& font_file,
                       const std::string& png_path, std::string& error) {
    std::unique_ptr<canvas_art::font> face;
    try {
        face = std::make_unique<canvas_art::font>(font_file);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    face->set_size(13, 13);
    const int count = static_cast<int>(pictures.size());
    const int rows = std::max(1, (count + columns - 1) / columns);
    canvas_art::canvas sheet(gap + columns * (tile + gap), gap + rows * (tile + caption + gap));
    for (canvas_art::color& c : sheet.px) c = {0.12f, 0.11f, 0.1f, 1};
    for (int i = 0; i < count; ++i) {
        const int x = gap + (i % columns) * (tile + gap);
        const int y = gap + (i / columns) * (tile + caption + gap);
        sheet.draw(pictures[i].picture, x, y + caption);
        int baseline = 0;
        const canvas_art::canvas mask = face->text(pictures[i].caption, &baseline);
        for (int j = 0; j < mask.height && y + 3 + j < y + caption; ++j)
            for (int k = 0; k < mask.width && k < tile; ++k)
                sheet.blend(x + 2 + k, y + 3 + j, {0.95f, 0.9f, 0.8f, 1}, mask.at(k, j).a);
    }
    const std::vector<unsigned char> bytes = canvas_art::png(sheet);
    std::ofstream file(png_path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) {
        error = "cannot write " + png_path;
        return false;
    }
    return true;
}
