// Writers against the framework's readers: the same transform, and pixels that come back
// unchanged through encode, archive and load_texture (library calls and the programs).
// Depends on: lumo_tools, lumo archives and images; the built bnd_pack and imf_encode.
#include "archive.h"
#include "bnd_writer.h"
#include "image.h"
#include "imf_writer.h"
#include "parts.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace {

using bytes = std::vector<unsigned char>;

// Reads through the archive that set_image_bnd last named; an empty vector stands for a failed
// load, so a comparison with the expected pixels fails then too.
bytes load_pixels(const std::string& name) {
    std::unique_ptr<lumo::bitmap> b(lumo::load_texture(name.c_str()));
    if (!b) return {};
    return bytes(b->data, b->data + b->size);
}

// Many colours (a palette count past 255), runs of every length, some translucent pixels.
bytes picture(int w, int h, bool translucent) {
    // The seed is fixed, so two calls with the same size give the same pixels; the tests rebuild
    // the expected picture this way instead of keeping a copy.
    std::mt19937 rng(3);
    bytes px;
    for (int i = 0; i < w * h;) {
        // One pixel in four starts a run of 0 to 599 copies; a run of 0 adds nothing, and the loop
        // draws again.
        int run = rng() % 4 == 0 ? int(rng() % 600) : 1;
        unsigned char a = translucent ? static_cast<unsigned char>(rng()) : 255;
        bytes c = {static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()),
                   static_cast<unsigned char>(rng() % 3), a};
        // The size check cuts the last run short, so the result holds exactly w*h RGBA pixels, and
        // none when w or h is 0.
        for (int k = 0; k < run && i < w * h; ++k, ++i) px.insert(px.end(), c.begin(), c.end());
    }
    return px;
}

} // namespace

TEST(writers_and_readers, share_the_archive_transform) {
    for (int b = 0; b < 256; ++b) {
        auto c = static_cast<unsigned char>(b);
        // The tool and library transforms must agree on every byte, or archives written by the
        // tools would not read back.
        EXPECT_EQ(lumo_tools::bnd_store_byte(c), lumo::bnd_store_byte(c));
        EXPECT_EQ(lumo_tools::bnd_restore_byte(c), lumo::bnd_restore_byte(c));
    }
    // The name "x" appears twice, and extraction gives the first entry's {1, 2}; the empty "y" is
    // still found, with size 0.
    bytes a = lumo_tools::write_bnd({{"x", {1, 2}}, {"y", {}}, {"x", {3}}});
    unsigned int size = 0;
    std::unique_ptr<unsigned char[]> x(
        lumo::extract_from_bnd(a.data(), unsigned(a.size()), "x", size));
    ASSERT_TRUE(x);
    EXPECT_EQ(bytes(x.get(), x.get() + size), (bytes{1, 2}));
    std::unique_ptr<unsigned char[]> y(
        lumo::extract_from_bnd(a.data(), unsigned(a.size()), "y", size));
    EXPECT_TRUE(y);
    EXPECT_EQ(size, 0u);
}

TEST(writers_and_readers, encode_archive_load_gives_the_same_pixels) {
    std::string dir = test_paths::scratch_dir("imf_roundtrip");
    struct {
        const char* name;
        int w, h;
        bool translucent;
    } pictures[] = {{"opaque.imf", 301, 7, false},
                    {"sub/translucent.imf", 64, 65, true},
                    {"empty.imf", 0, 3, false}};
    // The three pictures cover a width past 255, a name with a folder, translucent pixels and a
    // zero-width picture.
    std::vector<lumo_tools::bnd_entry> entries;
    for (auto& p : pictures) {
        bytes px = picture(p.w, p.h, p.translucent);
        entries.push_back({p.name, lumo_tools::encode_imf(p.w, p.h, px.data())});
    }
    std::string path = dir + "/images.bnd";
    lumo_tools::write_file(path, lumo_tools::write_bnd(entries));
    // Points load_texture at the new archive; forget_archives at the end drops it, so later tests
    // do not read from it.
    lumo::set_image_bnd(path.c_str());
    for (auto& p : pictures) {
        std::unique_ptr<lumo::bitmap> b(lumo::load_texture(p.name));
        ASSERT_TRUE(b) << p.name;
        EXPECT_EQ(b->width, p.w);
        EXPECT_EQ(b->height, p.h);
        EXPECT_EQ(bytes(b->data, b->data + b->size), picture(p.w, p.h, p.translucent)) << p.name;
    }
    lumo::parts::forget_archives();
}

TEST(writers_and_readers, programs_pack_what_the_loader_reads) {
    std::string dir = test_paths::scratch_dir("tool_programs");
    bytes px = picture(5, 4, true);
    // A PAM header for 5 x 4 RGB_ALPHA pixels, followed by the picture's 80 bytes.
    std::string pam = "P7\nWIDTH 5\nHEIGHT 4\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    bytes file(pam.begin(), pam.end());
    file.insert(file.end(), px.begin(), px.end());
    lumo_tools::write_file(dir + "/pic.pam", file);

    std::string tools = test_paths::build("tools/");
    std::string encode = tools + "imf_encode '" + dir + "/pic.pam' '" + dir + "/pic.imf'";
    // A plain path is stored under its file name, and name=path stores the file under the given
    // name, as the loads of pic.imf and a/b.imf below show.
    std::string pack = tools + "bnd_pack '" + dir + "/out.bnd' '" + dir +
                       "/pic.imf' 'a/b.imf=" + dir + "/pic.imf'";
    ASSERT_EQ(std::system(encode.c_str()), 0);
    ASSERT_EQ(std::system(pack.c_str()), 0);
    // A missing input file must make the encoder exit with a nonzero status; its error text goes
    // to /dev/null.
    EXPECT_NE(
        std::system(
            (tools + "imf_encode '" + dir + "/none.pam' '" + dir + "/x.imf' 2>/dev/null").c_str()),
        0);

    std::string bnd = dir + "/out.bnd";
    lumo::set_image_bnd(bnd.c_str());
    EXPECT_EQ(load_pixels("pic.imf"), px);
    EXPECT_EQ(load_pixels("a/b.imf"), px);
    lumo::parts::forget_archives();
}
