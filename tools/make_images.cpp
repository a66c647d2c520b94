// Draws every image of the game and packs them into the image archive, or draws them all on
// one PNG contact sheet for review.
// Usage: make_images OUTPUT.bnd FONT_DIR | make_images --sheet OUTPUT.png FONT_DIR
// Depends on: image_recipes, imf_writer, bnd_writer, content_file.
#include "bnd_writer.h"
#include "content_file.h"
#include "image_recipes.h"
#include "imf_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Every image scaled up to a readable size on a dark checkerboard, in rows.
canvas_art::canvas contact_sheet(const std::vector<image_recipes::image>& images) {
    struct placed {
        const canvas_art::canvas* pic;
        int x, y, scale;
    };
    std::vector<placed> layout;
    const int width = 2048, gap = 8;
    int x = gap, y = gap, row_h = 0;
    for (const auto& im : images) {
        const auto& p = im.picture;
        int scale = std::max(1, std::min(8, 256 / std::max(p.width, p.height)));
        int w = p.width * scale, h = p.height * scale;
        if (x + w + gap > width) x = gap, y += row_h + gap, row_h = 0;
        layout.push_back({&p, x, y, scale});
        x += w + gap;
        row_h = std::max(row_h, h);
    }
    canvas_art::canvas sheet(width, y + row_h + gap);
    for (int j = 0; j < sheet.height; ++j)
        for (int i = 0; i < sheet.width; ++i) {
            // Light enough that the black silhouettes show, dark enough for the glows.
            float v = ((i / 8 + j / 8) % 2) ? 0.42f : 0.5f;
            sheet.at(i, j) = {v, v * 0.95f, v * 0.9f, 1};
        }
    for (const placed& pl : layout)
        for (int j = 0; j < pl.pic->height * pl.scale; ++j)
            for (int i = 0; i < pl.pic->width * pl.scale; ++i)
                sheet.blend(pl.x + i, pl.y + j, pl.pic->at(i / pl.scale, j / pl.scale));
    return sheet;
}

} // namespace

int main(int argc, char** argv) {
    bool sheet = argc == 4 && std::strcmp(argv[1], "--sheet") == 0;
    if (argc != 3 && !sheet) {
        std::fprintf(stderr, "usage: make_images OUTPUT.bnd FONT_DIR\n"
                             "       make_images --sheet OUTPUT.png FONT_DIR\n");
        return 2;
    }
    const char* out = argv[sheet ? 2 : 1];
    try {
        std::vector<image_recipes::image> images = image_recipes::render_all(argv[sheet ? 3 : 2]);
        std::vector<unsigned char> bytes;
        if (sheet) {
            bytes = canvas_art::png(contact_sheet(images));
        } else {
            std::vector<lumo_tools::bnd_entry> entries;
            for (const auto& im : images) {
                std::vector<unsigned char> rgba = im.picture.upright_rgba();
                entries.push_back({im.name, lumo_tools::encode_imf(
                                                im.picture.width, im.picture.height, rgba.data())});
            }
            bytes = lumo_tools::write_bnd(entries);
        }
        if (!content_file::write(out, bytes)) {
            std::fprintf(stderr, "make_images: cannot write %s\n", out);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_images: %s\n", e.what());
        return 1;
    }
    return 0;
}
