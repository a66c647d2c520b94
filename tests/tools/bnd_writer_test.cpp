// bnd writer: the byte transform and the stored layout.
// Depends on: lumo_tools.
#include "bnd_writer.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

using lumo_tools::bnd_restore_byte;
using lumo_tools::bnd_store_byte;

// Runs all 256 byte values through the store transform; the set reaching 256 members shows that no
// two inputs share an output, and restoring each one gives the input back.
TEST(bnd_writer, transform_is_a_permutation_that_restore_undoes) {
    std::set<int> stored;
    int unchanged = 0;
    for (int b = 0; b < 256; ++b) {
        unsigned char s = bnd_store_byte(static_cast<unsigned char>(b));
        stored.insert(s);
        unchanged += s == b;
        EXPECT_EQ(bnd_restore_byte(s), b);
    }
    EXPECT_EQ(stored.size(), 256u);
    EXPECT_LT(unchanged, 8); // the archive must not read as plain text
}

TEST(bnd_writer, layout_is_magic_then_transformed_big_endian_entries) {
    std::vector<unsigned char> data(300, 7);
    auto bnd = lumo_tools::write_bnd({{"ab", {1, 2, 3}}, {"", {}}, {"x/y", data}});
    std::vector<unsigned char> plain;
    // Only the four magic bytes are stored as they are, so everything after them is restored
    // before comparing.
    for (std::size_t i = 4; i < bnd.size(); ++i) plain.push_back(bnd_restore_byte(bnd[i]));

    ASSERT_EQ(std::string(bnd.begin(), bnd.begin() + 4), "bnd1");
    // Each entry is a four-byte big-endian name length, the name, a four-byte big-endian data
    // length and the data: "ab" gives 0,0,0,2 and 0,0,0,3, the empty entry gives eight zeros, and
    // 300 bytes give 0,0,1,44 because 1*256+44 is 300.
    std::vector<unsigned char> want = {0, 0, 0, 2, 'a', 'b', 0, 0, 0, 3,   1,   2,   3, 0, 0, 0,
                                       0, 0, 0, 0, 0,   0,   0, 0, 3, 'x', '/', 'y', 0, 0, 1, 44};
    want.insert(want.end(), data.begin(), data.end());
    EXPECT_EQ(plain, want);
}

TEST(bnd_writer, empty_list_is_the_magic_alone) {
    auto bnd = lumo_tools::write_bnd({});
    EXPECT_EQ(std::string(bnd.begin(), bnd.end()), "bnd1");
}

TEST(bnd_writer, name_with_zero_byte_is_refused) {
    // The explicit length of 3 keeps the zero byte inside the name; a plain literal would end at
    // it.
    EXPECT_THROW(lumo_tools::write_bnd({{std::string("a\0b", 3), {}}}), std::invalid_argument);
}
