// Images: bitmaps, BMP and imf readers on exact and damaged bytes, load_texture's dispatch.
// Depends on: lumo images, archives, loggers and the error text; scratch folders.
#include "archive.h"
#include "image.h"
#include "log.h"
#include "log_capture.h"
#include "parts.h"
#include "test_paths.h"
#include "window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;
using pixel = std::vector<unsigned char>; // r, g, b, a

// Hands a reader's result to a unique_ptr so the bitmap is deleted when the test leaves scope; a
// null result stays null, so ASSERT_TRUE and EXPECT_FALSE can test it directly.
std::unique_ptr<lumo::bitmap> own(lumo::bitmap* b) {
    return std::unique_ptr<lumo::bitmap>(b);
}

// Reads four bytes at (y * width + x) * 4, so row 0 is the first row in memory; in a bitmap 3
// wide, pixel (1, 2) starts at byte (2 * 3 + 1) * 4 = 28.
pixel at(const lumo::bitmap& b, int x, int y) {
    const unsigned char* p = b.data + (std::size_t(y) * b.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A BMP whose file rows are given bottom row first, pixels as r, g, b, a.
bytes bmp(int width, int bits, const std::vector<std::vector<pixel>>& file_rows,
          std::uint32_t width_field_high = 0) {
    // The 54-byte header is zero except for the magic at 0, the width at 18, the row count at 22
    // and the depth at 28.
    bytes out(54, 0);
    out[0] = 'B';
    out[1] = 'M';
    // The width is stored little-endian, with width_field_high in its upper 16 bits; width 2 with
    // high 0x0001 stores 0x00010002.
    std::uint32_t w = std::uint32_t(width) | width_field_high << 16;
    for (int i = 0; i < 4; ++i) out[18 + i] = static_cast<unsigned char>(w >> (8 * i));
    // Only one byte of the height is set, so the stored height is the row count modulo 256.
    out[22] = static_cast<unsigned char>(file_rows.size());
    out[28] = static_cast<unsigned char>(bits);
    for (const auto& row : file_rows) {
        for (const pixel& p : row) {
            out.insert(out.end(), {p[2], p[1], p[0]});
            if (bits == 32) out.push_back(p[3]);
        }
        // Adding width % 4 bytes makes each 24-bit row a multiple of four, since 3w + w % 4 has
        // the same remainder mod 4 as 4w; width 3 gives 9 + 3 = 12. The 0xEE filler makes padding
        // that is read as pixels show up as a wrong colour.
        if (bits == 24) out.insert(out.end(), width % 4, 0xEE);
    }
    return out;
}

// Nine bytes: the magic "imf1", then width and height as two bytes each with the high byte first
// (unlike the BMP's little-endian width), then the alpha flag.
bytes imf_header(int width, int height, unsigned char alpha_flag) {
    return {'i',
            'm',
            'f',
            '1',
            static_cast<unsigned char>(width >> 8),
            static_cast<unsigned char>(width),
            static_cast<unsigned char>(height >> 8),
            static_cast<unsigned char>(height),
            alpha_flag};
}
// Writes v as v / 255 bytes of 0xFF followed by v % 255, the form the imf counts, indices and runs
// take; 300 gives FF 2D, 255 gives FF 00 and 0 gives a single 00.
bytes chain(std::size_t v) {
    bytes out(v / 255, 0xFF);
    out.push_back(static_cast<unsigned char>(v % 255));
    return out;
}
bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The stream is a temporary, closed at the end of the statement, so the file is complete when
// write_file returns; trunc lets a test rewrite a name it used before.
void write_file(const std::string& path, const bytes& b) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Turns the framework's logging off for one scope and back on at its end, whatever the setting was
// before.
class logging_off {
  public:
    logging_off() { lumo::set_logging(false); }
    ~logging_off() { lumo::set_logging(true); }
};

} // namespace

TEST(bitmap, sizes_and_deep_copy) {
    const unsigned char px[] = {1, 2, 3, 4, 5, 6};
    lumo::bitmap rgb(px, 2, 1, false);
    EXPECT_EQ(rgb.size, 6u);
    lumo::bitmap copy(rgb);
    EXPECT_NE(copy.data, rgb.data);
    EXPECT_EQ(bytes(copy.data, copy.data + copy.size), bytes(px, px + 6));
    EXPECT_FALSE(copy.alpha);
    EXPECT_EQ(lumo::bitmap(3, 5, true).size, 60u);
    EXPECT_EQ(lumo::bitmap(0, 5, true).size, 0u);
    // 65535 x 65535 x 4 bytes cannot be counted in 32 bits.
    EXPECT_THROW(lumo::bitmap(65535, 65535, true), std::bad_alloc);
}

TEST(imf, palette_entries_with_and_without_alpha) {
    // After the palette comes the pixel stream, pairs of chain-coded index and run length; here a
    // count of 1, one entry 10, 20, 30, then index 0 run 1. With flag 0 the result still has
    // alpha, set to 255, while a nonzero flag such as 7 makes each entry four bytes.
    auto rgb = own(lumo::parse_imf(bytes(imf_header(1, 1, 0) + bytes{1, 10, 20, 30, 0, 1}).data()));
    ASSERT_TRUE(rgb);
    EXPECT_TRUE(rgb->alpha);
    EXPECT_EQ(at(*rgb, 0, 0), (pixel{10, 20, 30, 255}));
    auto rgba =
        own(lumo::parse_imf(bytes(imf_header(1, 1, 7) + bytes{1, 10, 20, 30, 40, 0, 1}).data()));
    ASSERT_TRUE(rgba);
    EXPECT_EQ(at(*rgba, 0, 0), (pixel{10, 20, 30, 40}));
}

TEST(imf, chain_numbers_in_palette_count_and_runs) {
    struct {
        const char* what;
        bytes count;
        std::size_t entries;
    } counts[] = {{"FF 00", {0xFF, 0x00}, 255}, {"FF FF 00", {0xFF, 0xFF, 0x00}, 510}};
    for (auto& c : counts) {
        bytes palette;
        for (std::size_t i = 0; i < c.entries; ++i)
            palette.insert(palette.end(), {static_cast<unsigned char>(i), 0, 0});
        // The last entry is index entries - 1; one past it is refused in a run of 1.
        bytes file = imf_header(1, 1, 0) + c.count + palette + chain(c.entries - 1) + bytes{1};
        auto b = own(lumo::parse_imf(file.data(), file.size()));
        ASSERT_TRUE(b) << c.what;
        // Entry i has red i cut to a byte, so the last index reads back as 254 for 255 entries and
        // 253 for 510.
        EXPECT_EQ(at(*b, 0, 0)[0], static_cast<unsigned char>(c.entries - 1)) << c.what;
        file = imf_header(1, 1, 0) + c.count + palette + chain(c.entries) + bytes{1};
        EXPECT_THROW(lumo::parse_imf(file.data(), file.size()), std::out_of_range) << c.what;
    }
    // Run FF 2D paints exactly 300 pixels.
    bytes file = imf_header(301, 1, 0) + bytes{2, 1, 1, 1, 9, 9, 9} + bytes{0, 0xFF, 0x2D, 1, 1};
    auto b = own(lumo::parse_imf(file.data(), file.size()));
    ASSERT_TRUE(b);
    // Entry 0 is 1, 1, 1 and entry 1 is 9, 9, 9; index 0 covers x 0 to 299 and index 1 takes x
    // 300, the last pixel of the 301-wide row.
    EXPECT_EQ(at(*b, 299, 0), (pixel{1, 1, 1, 255}));
    EXPECT_EQ(at(*b, 300, 0), (pixel{9, 9, 9, 255}));
}

TEST(imf, runs_rows_and_bounds) {
    // Rows come out in stored order; a run of 0 paints nothing, even with an index past the
    // palette; runs cross row ends.
    bytes file =
        imf_header(2, 3, 0) + bytes{3, 1, 1, 1, 2, 2, 2, 3, 3, 3} + bytes{0, 2, 200, 0, 1, 3, 2, 1};
    auto b = own(lumo::parse_imf(file.data(), file.size()));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, 2);
    EXPECT_EQ(b->height, 3);
    std::vector<int> reds;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) reds.push_back(at(*b, x, y)[0]);
    // Traced: index 0 run 2 fills row 0; index 200 run 0 paints nothing; index 1 run 3 fills row 1
    // and the first pixel of row 2; index 2 run 1 takes the last pixel, giving reds 1, 1, 2, 2, 2,
    // 3.
    EXPECT_EQ(reds, (std::vector<int>{1, 1, 2, 2, 2, 3}));

    // An overlong last run fills the picture and writes nothing past it (ASan watches).
    file = imf_header(2, 2, 0) + bytes{1, 5, 5, 5, 0, 1, 0, 0xFF, 0xFF, 0x10};
    // The last run FF FF 10 is 255 + 255 + 16 = 526 pixels against the three left in a 2 x 2
    // picture.
    b = own(lumo::parse_imf(file.data(), file.size()));
    ASSERT_TRUE(b);
    EXPECT_EQ(at(*b, 1, 1), (pixel{5, 5, 5, 255}));

    // Empty pictures read no pixel stream.
    for (auto [w, h] : {std::pair{0, 0}, {0, 9}, {9, 0}}) {
        file = imf_header(w, h, 0) + bytes{1, 1, 2, 3};
        b = own(lumo::parse_imf(file.data(), file.size()));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->size, 0u);
    }
}

TEST(bmp, rows_bottom_up_padding_and_alpha) {
    pixel a{1, 2, 3, 0}, b{4, 5, 6, 0}, c{7, 8, 9, 0}, d{10, 11, 12, 0};
    struct {
        int width, bits;
        std::vector<std::vector<pixel>> file_rows; // bottom row first
        // A 24-bit row takes 3 * width + width % 4 bytes and a 32-bit row 4 * width; the first
        // check in the loop proves bmp() built the file to that size.
        std::size_t row_bytes;
    } cases[] = {
        {1, 24, {{a}, {b}, {c}}, 4}, // 3 pixel bytes + 1 padding
        {2, 24, {{a, b}, {c, d}}, 8},
        {3, 24, {{a, b, c}, {d, a, b}}, 12},
        {4, 24, {{a, b, c, d}, {d, c, b, a}}, 12}, // no padding
        {1, 32, {{a}, {b}, {c}}, 4},
        {3, 32, {{a, b, c}, {d, a, b}}, 12},
    };
    for (auto& t : cases) {
        bytes file = bmp(t.width, t.bits, t.file_rows);
        ASSERT_EQ(file.size(), 54 + t.file_rows.size() * t.row_bytes);
        auto img = own(lumo::parse_bmp(file.data(), file.size()));
        ASSERT_TRUE(img) << t.width << "x" << t.bits;
        int h = static_cast<int>(t.file_rows.size());
        ASSERT_EQ(img->width, t.width);
        ASSERT_EQ(img->height, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < t.width; ++x) {
                // The file stores the bottom row first and the bitmap the top row first, so bitmap
                // row y is file row h - 1 - y; a 32-bit file keeps its own alpha (0 here), a
                // 24-bit file gets 255.
                pixel want = t.file_rows[h - 1 - y][x];
                want[3] = t.bits == 32 ? 0 : 255;
                EXPECT_EQ(at(*img, x, y), want)
                    << t.width << "x" << t.bits << " at " << x << "," << y;
            }
    }
    // Only the low half of the width field is read.
    bytes file = bmp(2, 32, {{a, b}}, 0x0001);
    auto img = own(lumo::parse_bmp(file.data(), file.size()));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 2);
}

TEST(bmp, unsupported_depth_gives_one_message) {
    for (int bits : {8, 16, 1, 0}) {
        bytes file = bmp(1, 24, {{{1, 2, 3, 4}}});
        file[28] = static_cast<unsigned char>(bits);
        log_capture cap;
        EXPECT_EQ(lumo::parse_bmp(file.data(), file.size()), nullptr);
        EXPECT_EQ(cap.err_lines(),
                  std::vector<std::string>{"LUMO Error: Bitmap format " + std::to_string(bits) +
                                           " bits per pixel not supported!"});
    }
}

TEST(image_readers, every_truncation_fails_cleanly_with_one_message) {
    pixel p{1, 2, 3, 4}, q{5, 6, 7, 8};
    bytes long_palette;
    for (int i = 0; i < 300; ++i) long_palette.insert(long_palette.end(), {1, 2, 3});
    // Needed lengths: bmp 24 is the header, one padded row of 12 and the last row's 9 pixel bytes,
    // so the final padding is optional; imf rgb ends in a run FF 02 = 257, so all 21 bytes are
    // needed; imf rgba is 9 + 1 + 4 + 3 = 17; the long palette counts FF 2D = 300 entries of 3
    // bytes, so 9 + 2 + 900 + 2 = 913.
    struct {
        const char* what;
        bytes file;
        std::size_t needed; // the shortest prefix that still loads
        bool is_bmp;
    } cases[] = {
        {"bmp 24", bmp(3, 24, {{p, q, p}, {q, p, q}}), 54 + 12 + 9, true},
        {"bmp 32", bmp(2, 32, {{p, q}, {q, p}}), 54 + 16, true},
        {"imf rgb", imf_header(3, 2, 0) + bytes{2, 1, 2, 3, 4, 5, 6, 0, 2, 1, 0xFF, 0x02}, 21,
         false},
        {"imf rgba", imf_header(300, 1, 1) + bytes{1, 1, 2, 3, 4, 0, 0xFF, 0x2D}, 17, false},
        {"imf long palette", imf_header(1, 1, 0) + bytes{0xFF, 0x2D} + long_palette + bytes{0, 1},
         913, false},
    };
    for (auto& c : cases) {
        ASSERT_EQ(c.needed <= c.file.size(), true) << c.what;
        for (std::size_t n = 0; n <= c.file.size(); ++n) {
            bytes cut(c.file.begin(), c.file.begin() + n); // exact size: ASan sees overreads
            log_capture cap;
            auto img =
                own(c.is_bmp ? lumo::parse_bmp(cut.data(), n) : lumo::parse_imf(cut.data(), n));
            // Every prefix at least as long as needed must load with nothing on stderr; every
            // shorter one, down to empty, must give null and exactly the truncation line.
            if (n >= c.needed) {
                EXPECT_TRUE(img) << c.what << " length " << n;
                EXPECT_EQ(cap.err(), "");
            } else {
                EXPECT_FALSE(img) << c.what << " length " << n;
                ASSERT_EQ(cap.err_lines().size(), 1u) << c.what << " length " << n;
                EXPECT_EQ(cap.err_lines()[0], "LUMO Error: Image data is truncated or damaged!");
            }
        }
    }
}

// Whatever the bytes: a refusal gives no bitmap and one error line, and a bitmap holds the
// bytes its size says.
TEST(image_readers, random_bytes_never_crash) {
    // A fixed seed makes the 4000 rounds the same on each run, so a failing round number can be
    // replayed.
    std::mt19937 rng(11);
    int refused = 0, made = 0;
    for (int round = 0; round < 4000; ++round) {
        bytes b(rng() % 90);
        // Three bytes in four are drawn from 0 to 7, so counts, sizes and indices are often small
        // enough to be read through; the rest are any byte.
        for (auto& x : b) x = static_cast<unsigned char>(rng() % 4 ? rng() % 8 : rng());
        bool as_bmp = round % 2;
        // Odd rounds go to the BMP reader; those long enough to hold the depth byte get 24 (rounds
        // 1 mod 4) or 32 (rounds 3 mod 4), so more of them get past the depth check.
        if (as_bmp && b.size() > 28) b[28] = round % 4 == 1 ? 24 : 32;
        log_capture cap;
        // Cleared first, so a nonempty error string after a refusal must have been set in this
        // round.
        lumo::set_error_string("");
        try {
            auto img = own(as_bmp ? lumo::parse_bmp(b.data(), b.size())
                                  : lumo::parse_imf(b.data(), b.size()));
            const std::vector<std::string> lines = cap.err_lines();
            if (img) {
                ++made;
                // A made bitmap's size must match its shape at 3 or 4 bytes per pixel, and the
                // only line it may have logged is the allocation error.
                ASSERT_EQ(img->size, std::size_t(img->width) * img->height * (img->alpha ? 4 : 3))
                    << "round " << round;
                for (const std::string& line : lines)
                    ASSERT_EQ(line, "LUMO Error: Allocation error while loading image!");
            } else {
                ++refused;
                ASSERT_EQ(lines.size(), 1u) << "round " << round << ": " << cap.err();
                ASSERT_EQ(lines[0].rfind("LUMO Error: ", 0), 0u) << lines[0];
                ASSERT_STRNE(lumo::get_error_string(), "") << "round " << round;
            }
        } catch (const std::out_of_range&) {
            // A bad palette index passes on to the caller unlogged.
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(made, 0);
}

class load_texture_test : public ::testing::Test {
  protected:
    void SetUp() override { dir = test_paths::scratch_dir("image_load"); }
    // Tests may set an image or shader archive; this runs after every test, failed ones included.
    void TearDown() override { lumo::parts::forget_archives(); }
    std::string file(const std::string& name, const bytes& content) {
        std::string path = dir + "/" + name;
        write_file(path, content);
        return path;
    }
    std::string dir;
};

TEST_F(load_texture_test, failures_give_null_and_one_message) {
    std::string missing = dir + "/missing.imf";
    // A missing path and a folder give the same couldn't-load line; bytes too few for any magic or
    // matching none are an unsupported format, with no '!'; a known magic with too few bytes is
    // truncated, as in short.imf whose 16 pixels get a run of only 15; the 65535 x 65535 header is
    // too large; a bad depth names no file.
    struct {
        std::string name;
        std::string message;
    } cases[] = {
        {missing, "Couldn't load texture from " + missing + "!"},
        {dir, "Couldn't load texture from " + dir + "!"},
        {file("empty", {}), dir + "/empty is not of a supported file format"},
        {file("b", {'B'}), dir + "/b is not of a supported file format"},
        {file("imf", {'i', 'm', 'f'}), dir + "/imf is not of a supported file format"},
        {file("png", {0x89, 'P', 'N', 'G'}), dir + "/png is not of a supported file format"},
        {file("bm", {'B', 'M'}), dir + "/bm is truncated or damaged!"},
        {file("short.imf", imf_header(4, 4, 0) + bytes{1, 1, 2, 3, 0, 15}),
         dir + "/short.imf is truncated or damaged!"},
        {file("huge.imf", imf_header(65535, 65535, 0) + bytes{1, 1, 2, 3, 0, 0xFF}),
         dir + "/huge.imf is too large!"},
        {file("depth8.bmp",
              [] {
                  bytes b = bmp(1, 24, {{{1, 2, 3, 4}}});
                  b[28] = 8;
                  return b;
              }()),
         "Bitmap format 8 bits per pixel not supported!"},
    };
    for (auto& c : cases) {
        log_capture cap;
        EXPECT_EQ(lumo::load_texture(c.name.c_str()), nullptr) << c.name;
        EXPECT_EQ(cap.err_lines(), std::vector<std::string>{"LUMO Error: " + c.message});
        // The error text is the line without its prefix and its '!', as everywhere.
        std::string text = c.message;
        if (text.back() == '!') text.pop_back();
        EXPECT_EQ(std::string(lumo::get_error_string()), text);
    }
    // With logging off the same failure writes nothing to stderr, yet the error string is still
    // set.
    logging_off quiet;
    log_capture cap;
    lumo::set_error_string("");
    EXPECT_EQ(lumo::load_texture(missing.c_str()), nullptr);
    EXPECT_EQ(cap.err(), "");
    EXPECT_EQ(std::string(lumo::get_error_string()), "Couldn't load texture from " + missing);
}

// A header may claim far more pixels than its bytes hold: an imf run paints up to 255 pixels a
// byte, so a small file could ask for gigabytes. The pixel count is bounded, not the shape.
TEST_F(load_texture_test, images_over_2_to_the_26_pixels_are_refused) {
    // One entry, index 0 and one run of width * height, so the file is exactly big enough; for
    // 65535 x 65535 the run alone is 16842495 bytes of 0xFF and a 00.
    auto imf = [](int width, int height) {
        return imf_header(width, height, 0) + bytes{1, 7, 7, 7} + chain(0) +
               chain(std::size_t(width) * height);
    };
    // Only the header: a refused image is refused before its pixels are looked for.
    auto sized_bmp = [](int width, int height, bool with_pixels) {
        // Starts from a 1 x 1 24-bit file and overwrites the low two bytes of width and height;
        // with pixels it grows, zero-filled, to 54 + (3w + w % 4) * h bytes, 54 + 196608 for 65535
        // x 1.
        bytes b = bmp(1, 24, {{{1, 2, 3, 4}}});
        b[18] = static_cast<unsigned char>(width);
        b[19] = static_cast<unsigned char>(width >> 8);
        b[22] = static_cast<unsigned char>(height);
        b[23] = static_cast<unsigned char>(height >> 8);
        b.resize(with_pixels ? 54 + (3 * std::size_t(width) + width % 4) * height : 54, 0);
        return b;
    };
    // 2^26 is 67108864 = 8192 * 8192, so 8192 x 8193 is 8192 pixels over; 65535 x 1024 = 67107840
    // still fits, making 1025 rows the first BMP height over the bound.
    struct {
        const char* name;
        bytes content;
        bool made;
    } cases[] = {
        {"thin.imf", imf(65535, 1), true},
        {"tall.imf", imf(1, 65535), true},
        {"at_the_bound.imf", imf(8192, 8192), true},
        {"over_the_bound.imf", imf(8192, 8193), false},
        {"forged.imf", imf(65535, 65535), false},
        {"thin.bmp", sized_bmp(65535, 1, true), true},
        {"over_the_bound.bmp", sized_bmp(65535, 1025, false), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_capture cap;
        auto img = own(lumo::load_texture(file(c.name, c.content).c_str()));
        EXPECT_EQ(img != nullptr, c.made);
        EXPECT_EQ(cap.err_lines(), c.made ? std::vector<std::string>{}
                                          : std::vector<std::string>{"LUMO Error: " + dir + "/" +
                                                                     c.name + " is too large!"});
    }
}

TEST_F(load_texture_test, dispatches_on_magic_and_passes_palette_errors_on) {
    auto img = own(lumo::load_texture(file("pic.bmp", bmp(1, 24, {{{9, 8, 7, 0}}})).c_str()));
    ASSERT_TRUE(img);
    EXPECT_EQ(at(*img, 0, 0), (pixel{9, 8, 7, 255}));
    // The name's extension means nothing; the magic decides.
    img = own(
        lumo::load_texture(file("pic.bmp", imf_header(1, 1, 0) + bytes{1, 4, 5, 6, 0, 1}).c_str()));
    ASSERT_TRUE(img);
    EXPECT_EQ(at(*img, 0, 0), (pixel{4, 5, 6, 255}));
    // Index 1 against a palette of one entry: load_texture lets std::out_of_range through instead
    // of returning null.
    std::string bad = file("bad.imf", imf_header(1, 1, 0) + bytes{1, 4, 5, 6, 1, 1});
    EXPECT_THROW(lumo::load_texture(bad.c_str()), std::out_of_range);
}

// A damaged image in the archive is told by its name and the archive's, whatever the fault.
TEST_F(load_texture_test, a_damaged_image_in_the_archive_names_both) {
    // The magic "bnd1" is stored as is and every later byte goes through bnd_store_byte; each
    // entry is a four-byte length with the size in its last byte, the name, another such length
    // and the data, so both stay under 256 bytes.
    bytes archive = {'b', 'n', 'd', '1'};
    auto put = [&](const bytes& plain) {
        for (unsigned char c : plain) archive.push_back(lumo::bnd_store_byte(c));
    };
    auto add = [&](const std::string& name, const bytes& data) {
        put({0, 0, 0, static_cast<unsigned char>(name.size())});
        put(bytes(name.begin(), name.end()));
        put({0, 0, 0, static_cast<unsigned char>(data.size())});
        put(data);
    };
    add("short.imf", imf_header(4, 4, 0) + bytes{1, 1, 2, 3, 0, 15});
    add("index.imf", imf_header(1, 1, 0) + bytes{1, 4, 5, 6, 5, 1});
    const std::string path = file("images.bnd", archive);
    lumo::set_image_bnd(path.c_str());
    log_capture cap;
    EXPECT_EQ(lumo::load_texture("short.imf"), nullptr);
    EXPECT_EQ(cap.err_lines(), std::vector<std::string>{"LUMO Error: short.imf in " + path +
                                                        " is truncated or damaged!"});
    try {
        // The result is deleted in case load_texture returns, so only the missing throw is
        // reported.
        delete lumo::load_texture("index.imf");
        ADD_FAILURE() << "a bad palette index passed";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()),
                  "index.imf in " + path + " is damaged: palette index 5 beyond a palette of 1");
    }
}

TEST_F(load_texture_test, archive_entry_wins_over_loose_file) {
    // The loose file's red is 1 and the entry's red is 2, both under the same full path, so the
    // red read back tells which source was used.
    std::string name = file("pic.imf", imf_header(1, 1, 0) + bytes{1, 1, 1, 1, 0, 1});
    bytes entry = imf_header(1, 1, 0) + bytes{1, 2, 2, 2, 0, 1};
    bytes archive = {'b', 'n', 'd', '1'};
    auto put = [&](const bytes& plain) {
        for (unsigned char c : plain) archive.push_back(lumo::bnd_store_byte(c));
    };
    put({0, 0, 0, static_cast<unsigned char>(name.size())});
    put(bytes(name.begin(), name.end()));
    put({0, 0, 0, static_cast<unsigned char>(entry.size())});
    put(entry);
    lumo::set_image_bnd(file("images.bnd", archive).c_str());
    unsigned long reads = lumo::bnd_disk_reads(lumo::bnd_archive::image);
    auto img = own(lumo::load_texture(name.c_str()));
    ASSERT_TRUE(img);
    EXPECT_EQ(at(*img, 0, 0)[0], 2);
    // Twice in one frame: one read of the archive; the next frame reads it again.
    EXPECT_TRUE(own(lumo::load_texture(name.c_str())));
    EXPECT_EQ(lumo::bnd_disk_reads(lumo::bnd_archive::image), reads + 1);
    lumo::swap_frame();
    EXPECT_TRUE(own(lumo::load_texture(name.c_str())));
    EXPECT_EQ(lumo::bnd_disk_reads(lumo::bnd_archive::image), reads + 2);
    // The shader archive is another archive.
    lumo::set_image_bnd(nullptr);
    lumo::set_shader_bnd((dir + "/images.bnd").c_str());
    // With the archive set only as the shader archive, the loose file's red 1 comes back, so
    // load_texture does not take images from it.
    img = own(lumo::load_texture(name.c_str()));
    ASSERT_TRUE(img);
    EXPECT_EQ(at(*img, 0, 0)[0], 1);
}
