// Textures in a real context: the filter and mipmap decision, the wrap setting, kept pixels,
// three-byte uploads and missing images. Depends on: lumo, the imf writer of lumo_tools.
#include "gl_fixture.h"
#include "image.h"
#include "bnd_writer.h"
#include "imf_writer.h"
#include "log_capture.h"
#include "test_paths.h"
#include "texture.h"
#include "window.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One window is shared by the suite. The texture settings are global and read when each texture is
// made, so TearDown restores GL_REPEAT, GL_LINEAR and mipmap mode 1 after every test.
class texture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(lumo::open_window(64, 64, false)); }
    static void TearDownTestSuite() { lumo::quit(); }
    void TearDown() override {
        lumo::set_texture_wrap(GL_REPEAT);
        lumo::set_texture_filter(GL_LINEAR);
        lumo::set_texture_mipmap(1);
    }
};

GLint tex_param(GLenum which) {
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, which, &v);
    return v;
}

// A level that does not exist reports width 0, so level_width(1) > 0 tells whether mipmaps were
// built.
GLint level_width(int level) {
    GLint v = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &v);
    return v;
}

// Starts at -1, so a query that wrote nothing cannot pass for texture 0.
GLint bound_texture() {
    GLint v = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    return v;
}

} // namespace

// The rows show the rule. Mode 1 mipmaps only power-of-two sizes (64x64 and 256x1, not 64x48 or
// 0x0). Mode 0 also mipmaps 100x30, while modes 2 and 7 never mipmap. Filtering off, or a
// GL_NEAREST setting, gives nearest magnification, and with mipmaps the minifying filter becomes
// GL_LINEAR_MIPMAP_NEAREST.
TEST_F(texture, filter_and_mipmap_decision) {
    // mode goes to set_texture_mipmap and filter_setting to set_texture_filter. filter and mipmap
    // are the constructor's arguments, and the remaining fields are the expected results.
    struct {
        unsigned char mode;
        int filter_setting;
        bool filter, mipmap;
        unsigned short w, h;
        bool mipmapped;
        int min, mag;
    } cases[] = {
        {1, GL_LINEAR, true, true, 64, 64, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
        {1, GL_LINEAR, true, true, 256, 1, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
        {1, GL_LINEAR, true, true, 64, 48, false, GL_LINEAR, GL_LINEAR},
        {1, GL_LINEAR, true, true, 0, 0, false, GL_LINEAR, GL_LINEAR},
        {1, GL_LINEAR, true, false, 64, 64, false, GL_LINEAR, GL_LINEAR},
        {0, GL_LINEAR, true, true, 100, 30, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
        {2, GL_LINEAR, true, true, 64, 64, false, GL_LINEAR, GL_LINEAR},
        {7, GL_LINEAR, true, true, 64, 64, false, GL_LINEAR, GL_LINEAR},
        {1, GL_LINEAR, false, false, 64, 64, false, GL_NEAREST, GL_NEAREST},
        {1, GL_LINEAR, false, true, 64, 64, true, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST},
        {1, GL_NEAREST, true, false, 8, 8, false, GL_NEAREST, GL_NEAREST},
        {1, GL_NEAREST, true, true, 8, 8, true, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << (int)c.mode << " " << c.w << "x" << c.h
                                        << " filter " << c.filter << " mipmap " << c.mipmap);
        lumo::set_texture_mipmap(c.mode);
        lumo::set_texture_filter(c.filter_setting);
        lumo::bitmap bm(c.w, c.h, true);
        for (unsigned i = 0; i < bm.size; ++i) bm.data[i] = (unsigned char)i;
        lumo::texture t(bm, c.filter, c.mipmap, false);
        ASSERT_NE(t.id, 0u);
        EXPECT_EQ(t.mipmapped, c.mipmapped);
        EXPECT_EQ(t.filter, c.min);
        EXPECT_EQ(bound_texture(), (GLint)t.id);
        EXPECT_EQ(tex_param(GL_TEXTURE_MIN_FILTER), c.min);
        EXPECT_EQ(tex_param(GL_TEXTURE_MAG_FILTER), c.mag);
        // Mipmaps built means a level 1 exists.
        if (c.w && c.h) {
            EXPECT_EQ(level_width(1) > 0, c.mipmapped);
        }
    }
}

// first keeps GL_CLAMP and GL_NEAREST after the globals change back, so the settings are copied
// when a texture is built, not when it is bound.
TEST_F(texture, settings_are_read_when_a_texture_is_made) {
    lumo::bitmap bm(4, 4, true);
    lumo::set_texture_wrap(GL_CLAMP);
    lumo::set_texture_filter(GL_NEAREST);
    lumo::texture first(bm, true, false, false);
    lumo::set_texture_wrap(GL_REPEAT);
    lumo::set_texture_filter(GL_LINEAR);
    lumo::texture second(bm, true, false, false);
    first.use();
    EXPECT_EQ(tex_param(GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(tex_param(GL_TEXTURE_WRAP_T), GL_CLAMP);
    EXPECT_EQ(tex_param(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    second.use();
    EXPECT_EQ(tex_param(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(tex_param(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

TEST_F(texture, empty_texture_has_an_object_and_no_mipmaps) {
    lumo::set_texture_mipmap(0);
    // Even with mode 0, which mipmaps any size, the empty texture is not mipmapped.
    lumo::texture t(true);
    EXPECT_NE(t.id, 0u);
    EXPECT_FALSE(t.mipmapped);
    EXPECT_EQ(t.filter, GL_LINEAR);
    EXPECT_EQ(t.name, nullptr);
    EXPECT_EQ(t.pixels, nullptr);
}

TEST_F(texture, keep_copies_the_pixels) {
    lumo::bitmap bm(10, 10, true);
    for (unsigned i = 0; i < bm.size; ++i) bm.data[i] = (unsigned char)(i * 7);
    lumo::texture kept(bm, false, false, true);
    ASSERT_NE(kept.pixels, nullptr);
    // 400 bytes is 10x10 pixels of four bytes. The kept copy must match the bitmap byte for byte.
    EXPECT_EQ(std::vector<unsigned char>(kept.pixels, kept.pixels + 400),
              std::vector<unsigned char>(bm.data, bm.data + 400));
    lumo::texture dropped(bm, false, false, false);
    EXPECT_EQ(dropped.pixels, nullptr);
}

TEST_F(texture, three_byte_rows_upload_unpadded) {
    const unsigned char px[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // 3x2 pixels of three bytes make 9-byte rows. Those are not a multiple of GL's default unpack
    // alignment of 4, so a padded read would shift the second row.
    lumo::bitmap bm(px, 3, 2, false);
    lumo::texture t(bm, false, false, false);
    std::vector<unsigned char> back(18);
    // Pack alignment 1 keeps the readback unpadded as well, so it can be compared with px
    // directly.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, std::vector<unsigned char>(px, px + 18));
}

// Whatever unpack state the caller left, a bitmap is read as tightly packed rows and nothing
// past its end; the caller's state is set back afterwards.
TEST_F(texture, the_callers_pixel_unpack_state_is_set_aside) {
    const struct {
        GLenum name;
        GLint value;
    } states[] = {{GL_UNPACK_ROW_LENGTH, 4096},
                  {GL_UNPACK_ROW_LENGTH, 1},
                  {GL_UNPACK_SKIP_ROWS, 2},
                  {GL_UNPACK_SKIP_PIXELS, 3},
                  {GL_UNPACK_ALIGNMENT, 8}};
    lumo::bitmap bm(4, 2, false); // a power of two, so mipmapping keeps level 0 as it is
    for (unsigned i = 0; i < bm.size; ++i) bm.data[i] = (unsigned char)(i * 13 + 1);
    const std::vector<unsigned char> want(bm.data, bm.data + bm.size);
    for (const auto& s : states) {
        for (bool mipmap : {false, true}) {
            SCOPED_TRACE(std::to_string(s.name) + " " + std::to_string(s.value) +
                         (mipmap ? " mipmapped" : ""));
            // Mode 0 mipmaps any size and mode 2 never does, going by the decision table above.
            // Both upload paths are covered.
            lumo::set_texture_mipmap(mipmap ? 0 : 2);
            glPixelStorei(s.name, s.value);
            lumo::texture t(bm, false, true, false);
            GLint v = -1;
            glGetIntegerv(s.name, &v);
            // The caller's value must be back once the constructor returns.
            EXPECT_EQ(v, s.value);
            // Resets this state to GL's default (4 for alignment, 0 for the others), so the next
            // case starts from defaults and tests one state at a time.
            glPixelStorei(s.name, s.name == GL_UNPACK_ALIGNMENT ? 4 : 0);
            std::vector<unsigned char> back(bm.size);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
            EXPECT_EQ(back, want);
        }
    }
}

TEST_F(texture, made_by_name_from_an_imf_file) {
    std::string dir = test_paths::scratch_dir("texture_by_name");
    const unsigned char px[] = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 1, 2, 3, 4};
    std::string path = dir + "/two.imf";
    lumo_tools::write_file(path, lumo_tools::encode_imf(2, 2, px));
    // Alpha values including 0 and 128 must come back unchanged, so the upload keeps all four
    // channels.
    lumo::texture t(path.c_str(), false, false);
    ASSERT_NE(t.id, 0u);
    EXPECT_STREQ(t.name, path.c_str());
    std::vector<unsigned char> back(16);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, std::vector<unsigned char>(px, px + 16));
}

TEST_F(texture, bad_palette_index_passes_through_the_constructor) {
    std::string path = test_paths::scratch_dir("texture_bad_index") + "/bad.imf";
    // 1 x 1, three-byte palette of one entry, then a run of 1 with index 5.
    lumo_tools::write_file(path, {'i', 'm', 'f', '1', 0, 1, 0, 1, 0, 1, 9, 9, 9, 5, 1});
    // Builds a temporary, so the exception must come out of the constructor itself.
    EXPECT_THROW(lumo::texture(path.c_str(), true, true), std::out_of_range);
}

TEST_F(texture, missing_image_gives_no_object) {
    lumo::bitmap bm(2, 2, true);
    lumo::texture other(bm, false, false, false);
    // Binds a real texture first, so binding 0 below comes from t.use() and not from the initial
    // state.
    other.use();
    log_capture cap;
    {
        lumo::texture t("no such image.imf", true, true);
        EXPECT_EQ(t.id, 0u);
        EXPECT_FALSE(t.mipmapped);
        t.use();
        EXPECT_EQ(bound_texture(), 0);
    }
    {
        lumo::texture t(nullptr, true, true);
        EXPECT_EQ(t.id, 0u);
        EXPECT_EQ(t.name, nullptr);
    }
    // A null name is logged as "(null)".
    EXPECT_EQ(cap.err_lines(),
              (std::vector<std::string>{"LUMO Error: Couldn't load texture from no such image.imf!",
                                        "LUMO Error: Couldn't load texture from (null)!"}));
    // The other texture's object survived the missing one's destructor.
    EXPECT_TRUE(glIsTexture(other.id));
}
