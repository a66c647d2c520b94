// Archives: lookup over damaged images, exact names, each archive's one-frame cache (disk reads),
// the memory a loose file's read takes. Depends on: lumo archives and the frame pump's cache hook;
// scratch folders; /proc for the peak memory.
#include "archive.h"
#include "file_bounds.h"
#include "log_capture.h"
#include "parts.h"
#include "test_paths.h"
#include "window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using bytes = std::vector<unsigned char>;

struct entry {
    std::string name;
    std::string data;
};

void put_u32(bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(lumo::bnd_store_byte(static_cast<unsigned char>(v >> shift)));
}
void put_text(bytes& out, const std::string& s) {
    for (char c : s) out.push_back(lumo::bnd_store_byte(static_cast<unsigned char>(c)));
}
bytes archive(const std::vector<entry>& entries) {
    bytes out = {'b', 'n', 'd', '1'};
    for (const entry& e : entries) {
        put_u32(out, static_cast<std::uint32_t>(e.name.size()));
        put_text(out, e.name);
        put_u32(out, static_cast<std::uint32_t>(e.data.size()));
        put_text(out, e.data);
    }
    return out;
}

// The entry's data as text, or "<null>" when not found (then out_size must be 0).
std::string extract(const bytes& a, const char* name, std::size_t size = SIZE_MAX) {
    unsigned int out_size = 12345;
    unsigned int n = static_cast<unsigned int>(size == SIZE_MAX ? a.size() : size);
    unsigned char* got = lumo::extract_from_bnd(a.data(), n, name, out_size);
    if (!got) {
        EXPECT_EQ(out_size, 0u) << name;
        return "<null>";
    }
    std::string s(got, got + out_size);
    delete[] got;
    return s;
}

void write_file(const std::string& path, const bytes& b) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
void write_file(const std::string& path, const std::string& s) {
    write_file(path, bytes(s.begin(), s.end()));
}

std::string take(lumo::bnd_archive which, const std::string& name) {
    bytes out;
    if (!lumo::read_through_archive(which, name.c_str(), out)) return "<failed>";
    return std::string(out.begin(), out.end());
}

} // namespace

TEST(bnd_lookup, bad_magic_or_short_image_finds_nothing) {
    bytes good = archive({{"a", "x"}});
    for (std::size_t n = 0; n < 4; ++n) EXPECT_EQ(extract(good, "a", n), "<null>") << n;
    for (const char* magic : {"BND1", "bnd2", "xnd1", "bnD1", "bnd0"}) {
        bytes b = good;
        std::copy(magic, magic + 4, b.begin());
        EXPECT_EQ(extract(b, "a"), "<null>") << magic;
    }
    bytes only_magic = archive({});
    EXPECT_EQ(extract(only_magic, "a"), "<null>");
    EXPECT_EQ(extract(only_magic, ""), "<null>");
    unsigned int size = 5;
    EXPECT_EQ(lumo::extract_from_bnd(nullptr, 0, "a", size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(bnd_lookup, names_match_exactly_and_the_first_entry_wins) {
    bytes a = archive(
        {{"a", "first"}, {"empty", ""}, {"a", "second"}, {"dir/c.txt", "C"}, {"Font.imf", "F"}});
    struct {
        const char* name;
        const char* want;
    } cases[] = {{"a", "first"},          {"empty", ""},          {"A", "<null>"},
                 {"dir/c.txt", "C"},      {"c.txt", "<null>"},    {"dir\\c.txt", "<null>"},
                 {"Font.imf", "F"},       {"font.imf", "<null>"}, {"Font.im", "<null>"},
                 {"Font.imff", "<null>"}, {"", "<null>"},         {"missing", "<null>"}};
    for (auto& c : cases) EXPECT_EQ(extract(a, c.name), c.want) << c.name;

    // An empty entry is found as a real, empty buffer.
    unsigned int size = 7;
    unsigned char* got = lumo::extract_from_bnd(a.data(), unsigned(a.size()), "empty", size);
    EXPECT_NE(got, nullptr);
    EXPECT_EQ(size, 0u);
    delete[] got;
}

TEST(bnd_lookup, damaged_entries_end_the_walk_but_earlier_ones_are_found) {
    bytes ok = archive({{"x", "data"}});
    auto with_tail = [&](std::uint32_t name_len, const std::string& name, std::uint32_t data_len,
                         const std::string& data) {
        bytes b = ok;
        put_u32(b, name_len);
        put_text(b, name);
        put_u32(b, data_len);
        put_text(b, data);
        return b;
    };
    struct {
        const char* what;
        bytes archive;
    } cases[] = {
        {"data runs past the end", with_tail(1, "y", 5, "abc")},
        {"data length near 2^32", with_tail(1, "y", 0xFFFFFFFFu, "abc")},
        {"data length wraps a 32-bit position", with_tail(1, "y", 0xFFFFFFF0u, "")},
        {"name length near 2^32", with_tail(0xFFFFFFFFu, "y", 0, "")},
        {"name length wraps a 32-bit position", with_tail(0xFFFFFFF8u, "", 0, "")},
    };
    for (auto& c : cases) {
        EXPECT_EQ(extract(c.archive, "x"), "data") << c.what;
        EXPECT_EQ(extract(c.archive, "y"), "<null>") << c.what;
        EXPECT_EQ(extract(c.archive, "z"), "<null>") << c.what;
    }
    // One to three spare bytes after the last entry are ignored.
    for (int spare = 1; spare <= 3; ++spare) {
        bytes b = ok;
        b.insert(b.end(), spare, 0xA7);
        EXPECT_EQ(extract(b, "x"), "data");
        EXPECT_EQ(extract(b, "z"), "<null>");
    }
}

TEST(bnd_lookup, every_truncation_finds_exactly_the_complete_entries) {
    std::vector<entry> entries = {{"one", "1111"}, {"two", ""}, {"three", std::string(300, 'q')}};
    bytes full = archive(entries);
    std::vector<std::size_t> ends; // archive length at which each entry becomes complete
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::vector<entry> prefix(entries.begin(), entries.begin() + i + 1);
        ends.push_back(archive(prefix).size());
    }
    for (std::size_t n = 0; n <= full.size(); ++n) {
        bytes cut(full.begin(), full.begin() + n); // exact-size buffer, so ASan sees overreads
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::string want = n >= ends[i] ? entries[i].data : "<null>";
            EXPECT_EQ(extract(cut, entries[i].name.c_str()), want) << "length " << n;
        }
    }
}

TEST(bnd_lookup, random_images_never_crash) {
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        bytes b(rng() % 64);
        for (auto& x : b) x = static_cast<unsigned char>(rng());
        if (b.size() >= 4 && round % 2) std::copy_n("bnd1", 4, b.begin());
        // Small lengths so the walk goes on over several entries.
        for (std::size_t i = 4; i + 4 <= b.size() && round % 3 == 0; i += 9) {
            b[i] = b[i + 1] = b[i + 2] = lumo::bnd_store_byte(0);
            b[i + 3] = lumo::bnd_store_byte(static_cast<unsigned char>(rng() % 4));
        }
        for (const char* name : {"a", ""}) {
            unsigned int size = 12345;
            unsigned char* got = lumo::extract_from_bnd(b.data(), unsigned(b.size()), name, size);
            // Not found: no bytes and a size of 0; found: no more bytes than the archive holds.
            if (got) {
                ASSERT_LE(size + 4, b.size()) << "round " << round;
            } else {
                ASSERT_EQ(size, 0u) << "round " << round;
            }
            delete[] got;
        }
    }
}

class bnd_cache : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test_paths::scratch_dir("archive_cache");
        path = dir + "/images.bnd";
        loose = dir + "/pic";
    }
    void TearDown() override { lumo::parts::forget_archives(); }
    unsigned long reads(lumo::bnd_archive a = lumo::bnd_archive::image) {
        return lumo::bnd_disk_reads(a);
    }
    std::string dir, path, loose;
};

TEST_F(bnd_cache, archive_is_read_once_per_frame_and_changes_show_after_the_pump) {
    const struct {
        lumo::bnd_archive which;
        void (*set_path)(const char*);
    } archives[] = {{lumo::bnd_archive::image, lumo::set_image_bnd},
                    {lumo::bnd_archive::shader, lumo::set_shader_bnd}};
    for (const auto& a : archives) {
        SCOPED_TRACE(a.which == lumo::bnd_archive::image ? "image" : "shader");
        write_file(path, archive({{loose, "v1"}}));
        a.set_path(path.c_str());
        unsigned long before = reads(a.which);
        EXPECT_EQ(take(a.which, loose), "v1");
        EXPECT_EQ(take(a.which, loose), "v1");
        EXPECT_EQ(reads(a.which), before + 1);

        write_file(path, archive({{loose, "v2"}}));
        EXPECT_EQ(take(a.which, loose), "v1"); // same frame: cached bytes
        lumo::swap_frame();
        EXPECT_EQ(reads(a.which), before + 1); // the pump reads nothing
        EXPECT_EQ(take(a.which, loose), "v2");
        EXPECT_EQ(reads(a.which), before + 2);
        a.set_path(nullptr);
    }
}

TEST_F(bnd_cache, archive_entry_shadows_loose_file_and_missing_names_fall_back) {
    write_file(loose, "loose");
    write_file(dir + "/other", "other loose");
    write_file(path, archive({{loose, "packed"}}));
    lumo::set_image_bnd(path.c_str());
    EXPECT_EQ(take(lumo::bnd_archive::image, loose), "packed");
    EXPECT_EQ(take(lumo::bnd_archive::image, dir + "/other"), "other loose");
    EXPECT_EQ(take(lumo::bnd_archive::image, dir + "/none"), "<failed>");
    EXPECT_EQ(take(lumo::bnd_archive::image, dir), "<failed>"); // a folder is no file

    lumo::set_image_bnd(nullptr); // no path: loose files only
    EXPECT_EQ(take(lumo::bnd_archive::image, loose), "loose");
}

// A failed read is kept for the frame as bytes are: a missing or refused archive is not read again
// for every image or shader asked for, and from the next frame on it is tried afresh.
TEST_F(bnd_cache, a_failed_archive_is_tried_once_a_frame) {
    write_file(loose, "loose");
    const std::string too_large = "LUMO Error: " + path + " is larger than 64 MiB";
    struct {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> lines; // at each try
    } cases[] = {
        {"missing", [&] { std::filesystem::remove(path); }, {}},
        {"a folder", [&] { std::filesystem::create_directory(path); }, {}},
        {"one byte over its bound",
         [&] {
             write_file(path, archive({{loose, "packed"}}));
             ASSERT_EQ(truncate(path.c_str(), off_t(platform::max_archive_bytes + 1)), 0);
         },
         {too_large}},
    };
    lumo::set_image_bnd(path.c_str());
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        c.make();
        lumo::poll_events();
        const unsigned long before = reads();
        log_capture cap;
        EXPECT_EQ(take(lumo::bnd_archive::image, loose), "loose");
        EXPECT_EQ(take(lumo::bnd_archive::image, loose), "loose");
        EXPECT_EQ(reads(), before + 1);
        EXPECT_EQ(cap.err_lines(), c.lines);

        std::filesystem::remove_all(path);
        write_file(path, archive({{loose, "packed"}}));
        EXPECT_EQ(take(lumo::bnd_archive::image, loose), "loose"); // until the frame ends
        lumo::swap_frame();
        EXPECT_EQ(take(lumo::bnd_archive::image, loose), "packed");
        EXPECT_EQ(reads(), before + 2);
        EXPECT_EQ(cap.err_lines(), c.lines);
    }

    // Damaged archives are read but every name falls back to its loose file.
    lumo::poll_events();
    write_file(path, std::string("bnd"));
    EXPECT_EQ(take(lumo::bnd_archive::image, loose), "loose");
}

// Without a line of its own a damaged archive would show only as loose files missing, none of
// which names it.
TEST_F(bnd_cache, a_damaged_archive_names_itself_once_a_read) {
    const bytes whole = archive({{"first", "1"}, {"second", "22"}});
    struct {
        const char* what;
        bytes stored;
        std::string line; // after "LUMO Error: " and the path
    } cases[] = {
        {"cut in its second entry", bytes(whole.begin(), whole.end() - 1),
         " is damaged after its entry first"},
        {"cut in its first entry", bytes(whole.begin(), whole.begin() + 10),
         " is damaged at its first entry"},
        {"another magic",
         [&] {
             bytes b = whole;
             b[3] = '2';
             return b;
         }(),
         " is not a bnd archive"},
        {"whole, with spare bytes",
         [&] {
             bytes b = whole;
             b.insert(b.end(), {1, 2, 3});
             return b;
         }(),
         ""},
        {"four bytes past its last entry",
         [&] {
             bytes b = whole;
             b.insert(b.end(), {1, 2, 3, 4});
             return b;
         }(),
         " is damaged after its entry second"},
        {"only the magic", bytes(whole.begin(), whole.begin() + 4), ""},
    };
    lumo::set_image_bnd(path.c_str());
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, c.stored);
        lumo::poll_events();
        log_capture cap;
        take(lumo::bnd_archive::image, "first");
        take(lumo::bnd_archive::image, "second");
        const std::vector<std::string> lines =
            c.line.empty() ? std::vector<std::string>{}
                           : std::vector<std::string>{"LUMO Error: " + path + c.line};
        EXPECT_EQ(cap.err_lines(), lines);
        lumo::poll_events();
        cap.clear();
        take(lumo::bnd_archive::image, "first");
        EXPECT_EQ(cap.err_lines(), lines); // read again, told again
    }
}

namespace {
// A /proc/self/status figure in KiB.
std::size_t status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stoul(line.substr(field.size() + 1));
    return 0;
}
} // namespace

// A loose image at its bound is held once, in the buffer handed back: the peak memory of the read
// grows by the file and little more, never by twice the file. (The file is sparse: no disk.)
TEST_F(bnd_cache, a_loose_file_at_its_bound_is_held_once) {
    write_file(loose, std::string("BM"));
    ASSERT_EQ(truncate(loose.c_str(), off_t(platform::max_image_bytes)), 0);
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const std::size_t before = status_kib("VmRSS");
    ASSERT_LE(status_kib("VmHWM"), before + 1024) << "the peak could not be reset";
    bytes out;
    ASSERT_TRUE(lumo::read_through_archive(lumo::bnd_archive::image, loose.c_str(), out));
    const std::size_t growth = (status_kib("VmHWM") - before) << 10;
    ASSERT_EQ(out.size(), platform::max_image_bytes);
    EXPECT_EQ(out.capacity(), out.size());
    // AddressSanitizer's shadow of the buffer takes an eighth of it again.
    EXPECT_LT(growth, out.size() + out.size() / 4);
}

TEST_F(bnd_cache, paths_and_caches_are_per_archive) {
    write_file(path, archive({{loose, "packed"}}));
    lumo::set_image_bnd(path.c_str());
    lumo::set_shader_bnd(path.c_str());
    unsigned long image_before = reads(), shader_before = reads(lumo::bnd_archive::shader);
    take(lumo::bnd_archive::image, loose);
    take(lumo::bnd_archive::shader, loose);
    take(lumo::bnd_archive::shader, loose);
    EXPECT_EQ(reads(), image_before + 1);
    EXPECT_EQ(reads(lumo::bnd_archive::shader), shader_before + 1);

    // A new path keeps this frame's bytes; unsetting frees them.
    std::string other = dir + "/other.bnd";
    write_file(other, archive({{loose, "other"}}));
    lumo::set_image_bnd(other.c_str());
    EXPECT_EQ(take(lumo::bnd_archive::image, loose), "packed");
    lumo::set_image_bnd(nullptr);
    lumo::set_image_bnd(other.c_str());
    EXPECT_EQ(take(lumo::bnd_archive::image, loose), "other");

    write_file(loose, "loose");
    lumo::quit(); // forgets both paths
    EXPECT_EQ(take(lumo::bnd_archive::image, loose), "loose");
    EXPECT_EQ(take(lumo::bnd_archive::shader, loose), "loose");
}
