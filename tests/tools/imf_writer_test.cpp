// imf encoder and Netpbm reader: exact bytes of small pictures, chain numbers, refusals.
// Depends on: lumo_tools.
#include "imf_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace std::string_literals;

namespace {
std::vector<unsigned char> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}
} // namespace

// Each 0xFF byte adds 255 and the first byte below 255 ends the number: 300 is 255 plus 0x2D (45),
// and 510 is 255 + 255 followed by 0.
TEST(imf_writer, chain_numbers) {
    struct {
        unsigned long long value;
        std::vector<unsigned char> want;
    } cases[] = {{0, {0x00}},
                 {254, {0xFE}},
                 {255, {0xFF, 0x00}},
                 {300, {0xFF, 0x2D}},
                 {510, {0xFF, 0xFF, 0x00}}};
    for (auto& c : cases) {
        std::vector<unsigned char> out;
        lumo_tools::put_chain(out, c.value);
        EXPECT_EQ(out, c.want) << c.value;
    }
}

TEST(imf_writer, opaque_picture_gets_three_byte_palette_and_runs_across_rows) {
    // 2 x 2: A A / A B, row 0 first.
    const unsigned char px[] = {1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 9, 8, 7, 255};
    // After "imf1", width 0,2 and height 0,2 come a 0, the palette count 2, the entries A and B,
    // then pairs of palette index and run length: A for 3 pixels across the row break, B for 1.
    std::vector<unsigned char> want = {'i', 'm', 'f', '1', 0, 2, 0, 2, 0, 2,
                                       1,   2,   3,   9,   8, 7, 0, 3, 1, 1};
    EXPECT_EQ(lumo_tools::encode_imf(2, 2, px), want);
}

TEST(imf_writer, any_translucent_pixel_gives_four_byte_entries) {
    const unsigned char px[] = {1, 2, 3, 255, 1, 2, 3, 0};
    // Here the byte after the size is 1, and each palette entry carries its alpha: 255 for the
    // first pixel and 0 for the second.
    std::vector<unsigned char> want = {'i', 'm', 'f', '1', 0, 2, 0, 1, 1, 2, 1,
                                       2,   3,   255, 1,   2, 3, 0, 0, 1, 1, 1};
    EXPECT_EQ(lumo_tools::encode_imf(2, 1, px), want);
    EXPECT_EQ(lumo_tools::encode_imf(2, 1, px, true), want);
    // With false as the last argument, a picture holding a translucent pixel is refused; true and
    // the default give the same bytes.
    EXPECT_THROW(lumo_tools::encode_imf(2, 1, px, false), std::invalid_argument);
}

TEST(imf_writer, long_runs_and_empty_pictures) {
    std::vector<unsigned char> px(600 * 4, 255);
    auto imf = lumo_tools::encode_imf(600, 1, px.data());
    // Width 600 is 0x02,0x58, and there is one white entry; index 0 then has run length 600 as the
    // chain 0xFF, 0xFF, 90 (255 + 255 + 90).
    std::vector<unsigned char> want = {'i', 'm', 'f', '1', 0x02, 0x58, 0,    1, 0,
                                       1,   255, 255, 255, 0,    0xFF, 0xFF, 90};
    EXPECT_EQ(imf, want);

    // A picture with no pixels has an empty palette and no runs, so a null pixel pointer is
    // accepted.
    std::vector<unsigned char> empty = {'i', 'm', 'f', '1', 0, 0, 0, 5, 0, 0};
    EXPECT_EQ(lumo_tools::encode_imf(0, 5, nullptr), empty);
}

TEST(imf_writer, size_out_of_range_is_refused) {
    EXPECT_THROW(lumo_tools::encode_imf(-1, 1, nullptr), std::invalid_argument);
    // Each size is stored in two bytes, so a negative size or 65536 is refused.
    EXPECT_THROW(lumo_tools::encode_imf(1, 65536, nullptr), std::invalid_argument);
}

TEST(netpbm, reads_p6_and_p7) {
    // P6 carries no alpha, so each pixel gains 255 as its fourth byte; the comment after the magic
    // is skipped.
    auto p6 = lumo_tools::parse_netpbm(bytes("P6 # comment\n2 1\n255\n\x01\x02\x03\x04\x05\x06"));
    EXPECT_EQ(p6.width, 2);
    EXPECT_EQ(p6.height, 1);
    EXPECT_EQ(p6.rgba, (std::vector<unsigned char>{1, 2, 3, 255, 4, 5, 6, 255}));

    // The s suffix keeps the zero byte inside the pixel data; a plain C string would end at it.
    auto p7 = lumo_tools::parse_netpbm(bytes("P7\nWIDTH 1\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\n"
                                             "TUPLTYPE RGB_ALPHA\nENDHDR\n\x01\x02\x03\x00"
                                             "\x05\x06\x07\x08"s));
    EXPECT_EQ(p7.width, 1);
    EXPECT_EQ(p7.height, 2);
    EXPECT_EQ(p7.rgba, (std::vector<unsigned char>{1, 2, 3, 0, 5, 6, 7, 8}));
}

TEST(netpbm, refuses_what_it_cannot_read) {
    // In turn: no bytes, a grey P5 file, 16-bit samples, data for only one of two pixels, a header
    // that stops early, a depth of 2, and a width too large.
    const char* bad[] = {"",
                         "P5 1 1 255\n\x01",
                         "P6 1 1 65535\n\x01\x02\x03\x04\x05\x06",
                         "P6 2 1 255\n\x01\x02\x03",
                         "P6 1 1",
                         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n\x01\x02",
                         "P6 99999999999 1 255\n"};
    for (const char* b : bad)
        EXPECT_THROW(lumo_tools::parse_netpbm(bytes(b)), std::runtime_error) << b;
}
