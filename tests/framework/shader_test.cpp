// Shaders in a real context: uniforms set in registration order, loose and archived sources,
// log order, and the built-in programs' life. Depends on: lumo, the bnd writer of lumo_tools.
#include "archive.h"
#include "bnd_writer.h"
#include "draw.h"
#include "gl_fixture.h"
#include "log.h"
#include "log_capture.h"
#include "shader.h"
#include "test_paths.h"
#include "window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace gl_fixture;

namespace {

const char* const plain_vertex = "void main(){gl_Position=ftransform();}";
const char* const uniform_fragment =
    "uniform float f;uniform vec2 v2;uniform ivec3 i3;uniform int i;uniform vec4 v4;"
    "void main(){gl_FragColor=vec4(f+v2.x+v2.y+float(i3.x+i3.y+i3.z+i)+v4.x+v4.y+v4.z+v4.w);}";

// Writes in binary mode so the file holds exactly the given bytes, which matters where a test
// depends on a source's length. The temporary stream is closed at the end of the statement, so the
// file is complete before the path is returned.
std::string write_source(const std::string& dir, const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

class shader : public ::testing::Test {
  protected:
    // One window, and so one context, is shared by every test of the suite. The assertion stops
    // the suite if it cannot be opened.
    static void SetUpTestSuite() { ASSERT_TRUE(lumo::open_window(64, 64, false)); }
    static void TearDownTestSuite() { lumo::quit(); }
    // Each test gets its own scratch directory, so sources of the same name from different tests
    // do not meet.
    void SetUp() override { dir = test_paths::scratch_dir("shader"); }
    // Shader logging and the archive path are global settings. Resetting them here keeps a test
    // that turns them on from changing what later tests log or load.
    void TearDown() override {
        lumo::set_shader_logging(false);
        lumo::set_shader_bnd(nullptr);
    }
    std::string dir;
};

// Reads the program bound by glUseProgram, so a test can tell whether use() made its program
// current.
GLint current_program() {
    GLint v = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &v);
    return v;
}

// Gives 0 for a program that failed to link, and also for program 0, since the query leaves v at 0
// then.
GLint link_status(GLuint program) {
    GLint v = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &v);
    return v;
}

} // namespace

// The six values after the first argument of use() are consumed in registration order. f=1.5, i=3,
// kind 9 takes nothing, v2=(0.25,-0.5), i3=(7,8,9), 42.0 goes to missing, and v4=(1,2,3,4).
// uniform_locations is indexed by registration, so missing is slot 5 and v4 is slot 6.
TEST_F(shader, use_sets_uniforms_in_registration_order) {
    std::string v = write_source(dir, "u.vert", plain_vertex);
    std::string f = write_source(dir, "u.frag", uniform_fragment);
    lumo::shader s(v.c_str(), f.c_str(), false);
    ASSERT_TRUE(link_status(s.program));
    s.add_uniform(0, "f");
    s.add_uniform(4, "i");
    s.add_uniform(9, "f"); // kind 9 takes no value: the next uniform gets the next one
    s.add_uniform(1, "v2");
    s.add_uniform(6, "i3");
    s.add_uniform(0, "missing"); // location -1: its value is consumed and goes nowhere
    s.add_uniform(3, "v4");
    EXPECT_EQ(s.uniform_locations[5], -1);
    // Unbinds first, so the check after use() shows that use() itself made the program current.
    glUseProgram(0);
    s.use(0, 1.5, 3, 0.25, -0.5, 7, 8, 9, 42.0, 1.0, 2.0, 3.0, 4.0);
    EXPECT_EQ(current_program(), (GLint)s.program);
    GLfloat fv[4] = {};
    GLint iv[3] = {};
    glGetUniformfv(s.program, s.uniform_locations[0], fv);
    EXPECT_EQ(fv[0], 1.5f);
    glGetUniformiv(s.program, s.uniform_locations[1], iv);
    EXPECT_EQ(iv[0], 3);
    glGetUniformfv(s.program, s.uniform_locations[3], fv);
    EXPECT_EQ(fv[0], 0.25f);
    EXPECT_EQ(fv[1], -0.5f);
    glGetUniformiv(s.program, s.uniform_locations[4], iv);
    EXPECT_EQ(iv[0], 7);
    EXPECT_EQ(iv[1], 8);
    EXPECT_EQ(iv[2], 9);
    glGetUniformfv(s.program, s.uniform_locations[6], fv);
    EXPECT_EQ(fv[0], 1.0f);
    EXPECT_EQ(fv[3], 4.0f);
}

// Covers the kinds the first test leaves out, as the test pairs them: 2 with vec3, 5 with ivec2
// and 7 with ivec4. Values again run in registration order: three floats, two ints, then four
// ints.
TEST_F(shader, use_sets_vec3_ivec2_and_ivec4) {
    std::string v = write_source(dir, "k.vert", plain_vertex);
    std::string f = write_source(
        dir, "k.frag",
        "uniform vec3 v3;uniform ivec2 i2;uniform ivec4 i4;void main(){gl_FragColor=vec4(v3,"
        "float(i2.x+i2.y+i4.x+i4.y+i4.z+i4.w));}");
    lumo::shader s(v.c_str(), f.c_str(), false);
    ASSERT_TRUE(link_status(s.program));
    s.add_uniform(2, "v3");
    s.add_uniform(5, "i2");
    s.add_uniform(7, "i4");
    s.use(0, 0.5, -1.5, 2.25, 4, -5, 6, 7, -8, 9);
    GLfloat fv[3] = {};
    GLint iv[4] = {};
    glGetUniformfv(s.program, s.uniform_locations[0], fv);
    EXPECT_EQ(std::vector<GLfloat>(fv, fv + 3), (std::vector<GLfloat>{0.5f, -1.5f, 2.25f}));
    glGetUniformiv(s.program, s.uniform_locations[1], iv);
    EXPECT_EQ(std::vector<GLint>(iv, iv + 2), (std::vector<GLint>{4, -5}));
    glGetUniformiv(s.program, s.uniform_locations[2], iv);
    EXPECT_EQ(std::vector<GLint>(iv, iv + 4), (std::vector<GLint>{6, 7, -8, 9}));
}

TEST_F(shader, use_without_uniforms_only_makes_it_current) {
    std::string v = write_source(dir, "n.vert", plain_vertex);
    std::string f = write_source(dir, "n.frag", "void main(){gl_FragColor=vec4(1.0);}");
    lumo::shader s(v.c_str(), f.c_str(), false);
    // Unbinds first, so only use(0) can have made the program current.
    glUseProgram(0);
    s.use(0);
    EXPECT_EQ(current_program(), (GLint)s.program);
}

// A loose file must have at least three bytes. The two-byte file is refused at load time, while
// the three-byte one reaches the compiler. Each call still appends one slot, holding 0 when
// nothing was made, so slot positions match the order of the calls.
TEST_F(shader, loose_source_needs_three_bytes) {
    std::string two = write_source(dir, "two.frag", "//");
    std::string three = write_source(dir, "three.frag", "//\n");
    log_capture cap;
    lumo::shader s;
    s.add_fragment_shader(two.c_str());
    s.add_fragment_shader(three.c_str());
    s.add_fragment_shader((dir + "/absent.frag").c_str());
    s.add_fragment_shader(nullptr);
    ASSERT_EQ(s.fragment_shaders.size(), 4u);
    EXPECT_EQ(s.fragment_shaders[0], 0u);
    EXPECT_NE(s.fragment_shaders[1], 0u);
    EXPECT_TRUE(glIsShader(s.fragment_shaders[1]));
    EXPECT_EQ(s.fragment_shaders[2], 0u);
    EXPECT_EQ(s.fragment_shaders[3], 0u);
    // Three bytes are compiled; this driver refuses a source without a declaration, and says so.
    std::vector<std::string> lines = cap.err_lines();
    ASSERT_EQ(lines.size(), 4u);
    // rfind(prefix, 0) == 0 is a starts-with test. The rest of the line is the driver's message,
    // which differs between drivers.
    EXPECT_EQ(lines[1].rfind("LUMO Error: Couldn't compile shader " + three + ": ", 0), 0u);
    // Drops the driver-dependent line, so the three load failures can be compared exactly and in
    // call order.
    lines.erase(lines.begin() + 1);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "LUMO Error: Couldn't load a shader from " + two + "!",
                         "LUMO Error: Couldn't load a shader from " + dir + "/absent.frag!",
                         "LUMO Error: Couldn't load a shader from (null)!"}));
    EXPECT_EQ(cap.out(), "");

    // With the framework's logging off the failure is only kept as the error text.
    lumo::set_logging(false);
    cap.clear();
    s.add_vertex_shader(two.c_str());
    lumo::set_logging(true);
    EXPECT_EQ(cap.err(), "");
    EXPECT_EQ(s.vertex_shaders[0], 0u);
    // The error text is kept even with logging off, and it names the source that failed.
    EXPECT_NE(std::string(lumo::get_error_string()).find(two), std::string::npos);
}

TEST_F(shader, archive_entry_of_any_length_is_compiled) {
    // Entries of two and zero bytes are shorter than the three a loose file needs. The test
    // expects archive entries to be compiled whatever their length.
    std::vector<lumo_tools::bnd_entry> entries = {{"short.frag", {'/', '/'}}, {"empty.frag", {}}};
    std::string path = dir + "/shaders.bnd";
    lumo_tools::write_file(path, lumo_tools::write_bnd(entries));
    // No loose file of these names exists: only the archive can give them.
    lumo::set_shader_bnd(path.c_str());
    log_capture cap;
    lumo::shader s;
    s.add_fragment_shader("short.frag");
    s.add_fragment_shader("empty.frag");
    EXPECT_NE(s.fragment_shaders[0], 0u);
    EXPECT_NE(s.fragment_shaders[1], 0u);
    // Compiled as they are; this driver refuses both (no declaration), and says so.
    const std::vector<std::string> lines = cap.err_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("LUMO Error: Couldn't compile shader short.frag: ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("LUMO Error: Couldn't compile shader empty.frag: ", 0), 0u);
}

// A source the driver refuses, loose or archived, would otherwise only make its effect vanish.
TEST_F(shader, compile_and_link_failures_name_the_source_and_the_driver_message) {
    const std::string v = write_source(dir, "g.vert", plain_vertex);
    const std::string loose = write_source(dir, "bad.frag", "this is not a shader");
    const std::string needs_random = write_source(
        dir, "r.frag", "float random(float s);void main(){gl_FragColor=vec4(random(1.0));}");
    const std::string archive = dir + "/shaders.bnd";
    lumo_tools::write_file(archive,
                           lumo_tools::write_bnd({{"garbage.frag", {'v', 'o', 'i', 'd'}}}));
    // From here on the archive is consulted. TearDown clears it, so later tests read only loose
    // files.
    lumo::set_shader_bnd(archive.c_str());

    const std::string compile = "LUMO Error: Couldn't compile shader ";
    // The link line names the vertex source v, not the fragment that caused the failure.
    const std::string link = "LUMO Error: Couldn't link a shader program with " + v + ": ";
    struct {
        std::string fragment;
        std::vector<std::string> heads; // each line begins so, then the driver's message
    } cases[] = {
        {loose, {compile + loose + ": ", link}},
        {"garbage.frag", {compile + "garbage.frag: ", link}},
        {needs_random, {link}}, // compiles, but nothing defines random()
    };
    // A fresh capture for each case, so each case counts only its own lines. A refused source
    // gives a compile line followed by a link line, while an undefined function gives only the
    // link line.
    for (auto& c : cases) {
        SCOPED_TRACE(c.fragment);
        log_capture cap;
        lumo::shader s(v.c_str(), c.fragment.c_str(), false);
        EXPECT_FALSE(link_status(s.program));
        const std::vector<std::string> lines = cap.err_lines();
        ASSERT_EQ(lines.size(), c.heads.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind(c.heads[i], 0), 0u) << lines[i];
            EXPECT_GT(lines[i].size(), c.heads[i].size()) << "no message from the driver";
        }
        // The error text is the last logged line without its "LUMO Error: " prefix.
        EXPECT_EQ("LUMO Error: " + std::string(lumo::get_error_string()), lines.back());
    }

    // With the framework's logging off the failure is only kept as the error text.
    lumo::set_logging(false);
    log_capture cap;
    lumo::shader quiet(v.c_str(), loose.c_str(), false);
    lumo::set_logging(true);
    EXPECT_EQ(cap.err(), "");
    // substr(12) strips "LUMO Error: ", which is 12 characters, leaving the text that
    // get_error_string returns. Here the link failure is the last error.
    EXPECT_EQ(std::string(lumo::get_error_string()).rfind(link.substr(12), 0), 0u);
}

// With the third argument true, r.frag's random() is defined and the program links, unlike the
// false case in the previous test. Shader logging is off by default, so the first build writes
// nothing to standard output.
TEST_F(shader, logs_in_build_order_only_when_asked) {
    std::string v = write_source(dir, "l.vert", plain_vertex);
    std::string f = write_source(
        dir, "l.frag", "float random(float s);void main(){gl_FragColor=vec4(random(1.0));}");
    {
        log_capture cap;
        lumo::shader quiet(v.c_str(), f.c_str(), true);
        EXPECT_EQ(cap.out(), "");
    }
    lumo::set_shader_logging(true);
    log_capture cap;
    lumo::shader s(v.c_str(), f.c_str(), true);
    EXPECT_TRUE(link_status(s.program));
    std::vector<std::string> heads;
    // Only lines starting with "LUMO: " are kept, so the driver's own log text between them does
    // not affect the order checked.
    for (const std::string& line : cap.out_lines())
        if (line.rfind("LUMO: ", 0) == 0) heads.push_back(line);
    // Info logs may add lines of their own between these; the heads come in this order.
    ASSERT_GE(heads.size(), 3u);
    // The first head names no file, so that fragment shader comes from no named source. It comes
    // before the named fragment, which comes before the vertex.
    EXPECT_EQ(heads[0], "LUMO: Log for a fragment shader:");
    EXPECT_EQ(heads[1], "LUMO: Log for " + f + ":");
    EXPECT_EQ(heads[2], "LUMO: Log for " + v + ":");
    for (size_t i = 3; i < heads.size(); ++i) EXPECT_EQ(heads[i], "LUMO: Shader program info log:");

    // The framework's logging switch silences them too.
    lumo::set_logging(false);
    cap.clear();
    lumo::shader silent(v.c_str(), f.c_str(), true);
    lumo::set_logging(true);
    EXPECT_EQ(cap.out(), "");
}

// The fragment colour's red channel is random(gl_FragCoord.x*0.02). The loop recomputes the same
// formula on the CPU in double precision and compares it with what was drawn.
TEST_F(shader, random_function_matches_its_formula) {
    std::string v = write_source(dir, "r.vert", plain_vertex);
    std::string f = write_source(
        dir, "r.frag",
        "float random(float s);void main(){gl_FragColor=vec4(random(gl_FragCoord.x*0.02),0,0,1);}");
    lumo::shader s(v.c_str(), f.c_str(), true);
    ASSERT_TRUE(link_status(s.program));
    lumo::set_projection(64, 64);
    glClear(GL_COLOR_BUFFER_BIT);
    s.use(0);
    lumo::draw_box(0, 0, 64, 64);
    frame fr = read_frame();
    glUseProgram(0);
    int checked = 0;
    for (int x = 0; x < 64; ++x) {
        // gl_FragCoord holds pixel centres, so column x is drawn with seed (x+0.5)*0.02. For x=0
        // that gives 0.01.
        double seed = (x + 0.5) * 0.02;
        double sn = std::sin(seed), c = std::cos(seed);
        double r = ((c * c * c * 977.0 + (sn * sn + 29.0) * 83.0) - 227.0 + c * sn * 457.0) * 37.0 -
                   (seed - std::floor(seed)) * 7.0;
        r -= std::floor(r);
        // The formula magnifies single-precision errors of the GPU's sine and cosine a
        // hundred thousand times: a loose bound, and values near the wrap are skipped.
        if (r < 0.06 || r > 0.94) continue;
        // The value depends only on x, so any row will do. The byte is scaled back to 0..1 to
        // compare with r.
        EXPECT_NEAR(fr.at(x, 10)[0] / 255.0, r, 0.05) << "x " << x;
        ++checked;
    }
    // Guards against the skipping near the wrap leaving too few columns for the test to mean
    // anything.
    EXPECT_GT(checked, 30);
}

// The left half is drawn with the basic program, the right half with the colour program, both
// under the current colour (1,0.5,1). The textured half expects the texel times the colour,
// (200,100,50)*(1,0.5,1)=(200,50,50). The plain half expects the colour alone,
// 255*(1,0.5,1)=(255,128,255) after rounding.
TEST_F(shader, builtin_programs_draw_colour_and_texture_times_colour) {
    ASSERT_NE(lumo::color_shader, nullptr);
    ASSERT_NE(lumo::basic_shader, nullptr);
    lumo::set_projection(64, 64);
    const unsigned char px[] = {200, 100, 50, 255};
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // The default minifying filter uses mipmaps. A one-level texture would then be incomplete
    // under GL rules and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glColor4f(1, 0.5f, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    lumo::basic_shader->use(0);
    lumo::draw_box(0, 0, 32, 64);
    lumo::color_shader->use(0);
    lumo::draw_box(32, 0, 32, 64);
    frame f = read_frame();
    glUseProgram(0);
    glDeleteTextures(1, &tex);
    rgba textured = f.at(10, 10), plain = f.at(50, 10);
    EXPECT_NEAR(textured[0], 200, 1);
    EXPECT_NEAR(textured[1], 50, 1);
    EXPECT_NEAR(textured[2], 50, 1);
    EXPECT_NEAR(plain[0], 255, 1);
    EXPECT_NEAR(plain[1], 128, 1);
    EXPECT_NEAR(plain[2], 255, 1);
}

// Uses TEST rather than the fixture because it opens and closes windows itself, so the two
// built-in programs' life can be followed.
TEST(builtin_programs, exist_only_while_a_window_with_flag_0x10_is_open) {
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    ASSERT_NE(lumo::color_shader, nullptr);
    ASSERT_NE(lumo::basic_shader, nullptr);
    // The basic program is the current one after start-up.
    EXPECT_EQ(current_program(), (GLint)lumo::basic_shader->program);
    lumo::close_window();
    EXPECT_EQ(lumo::color_shader, nullptr);
    EXPECT_EQ(lumo::basic_shader, nullptr);

    // The flag stays removed only until init_add below. The programs stay null across open_window
    // and create_default_shaders while it is removed.
    lumo::init_remove(0x10);
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    EXPECT_EQ(lumo::color_shader, nullptr);
    EXPECT_EQ(lumo::basic_shader, nullptr);
    lumo::create_default_shaders(); // the flag is asked by the call itself too
    EXPECT_EQ(lumo::color_shader, nullptr);
    lumo::init_add(0x10);
    ASSERT_TRUE(lumo::open_window(64, 64, false)); // a reopen makes them again
    EXPECT_NE(lumo::color_shader, nullptr);
    lumo::quit();
    // quit() also clears them.
    EXPECT_EQ(lumo::color_shader, nullptr);
    EXPECT_EQ(lumo::basic_shader, nullptr);
}

namespace {

// Failures are collected as text because this runs in a child process. There, only the exit code
// and standard error reach the parent. #cond puts the failed condition's source text into the
// report.
#define CHILD_CHECK(faults, cond)                                                                  \
    if (!(cond)) faults << "failed: " #cond "\n"

// Runs in a process of its own, where GLEW has never looked the entry points up.
void shaders_without_entry_points() {
    std::ostringstream faults;
    {
        const std::string refused = "LUMO Error: Couldn't make a shader without OpenGL 2.0!";
        // Each call is made on a shader object the call cannot use. The test expects exactly three
        // identical refusal lines across these calls, and it expects the slots to keep their
        // places.
        auto exercise = [&](const char* when) {
            log_capture cap;
            {
                lumo::shader empty;
                lumo::shader named("a.vert", "a.frag", true);
                lumo::shader builtin(true);
                named.add_uniform(0, "f");
                named.add_vertex_shader("b.vert");
                named.use(0, 1.0);
                CHILD_CHECK(faults, empty.program == 0 && named.program == 0);
                CHILD_CHECK(faults, builtin.program == 0 && builtin.vertex_shaders.empty());
                // Each add and each constructor source still leaves a slot of 0, and add_uniform
                // leaves location -1. Sizes follow the calls even when nothing is made.
                CHILD_CHECK(faults, named.fragment_shaders == std::vector<unsigned>({0, 0}));
                CHILD_CHECK(faults, named.vertex_shaders == std::vector<unsigned>({0, 0}));
                CHILD_CHECK(faults, named.uniform_locations == std::vector<int>{-1});
            }
            if (cap.err_lines() != std::vector<std::string>(3, refused))
                faults << when << ": " << cap.err();
            if (std::string(lumo::get_error_string()) !=
                "Couldn't make a shader without OpenGL 2.0")
                faults << when << ": error text " << lumo::get_error_string() << "\n";
        };
        exercise("before any window");
        // Opening the window with flag 0x01 removed gives the second case, a window without GLEW,
        // as the trace text names it.
        lumo::init_remove(0x01);
        CHILD_CHECK(faults, lumo::open_window(64, 64, false));
        exercise("in a window without GLEW");
        lumo::quit();
    }
    std::cerr << faults.str();
    // Reports through the exit code. Any fault text written just before exiting appears in the
    // death test's output.
    std::exit(faults.str().empty() ? 0 : 1);
}

} // namespace

TEST(shader_without_gl2, is_refused_with_an_error_line) {
    // The threadsafe style starts the test binary anew for the child. The child therefore begins
    // in a process where no context or GLEW lookup has been made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any standard error output, so only exit code 0 decides the result.
    EXPECT_EXIT(shaders_without_entry_points(), ::testing::ExitedWithCode(0), "");
}
