/*
 * Checks the checksums and the grey PNG encoder against bytes worked out by hand from the PNG,
 * zlib and Deflate layouts. The small image pins down the whole file, chunk by chunk, while the
 * large one looks only at the headers of its stored blocks. The checksum test fixes known values
 * first, since the layout test calls the same two functions for part of its expected bytes. A
 * refused image shows as an empty result.
 */
#include "codec/png.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace kiv::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 |
           b[at + 3];
}

TEST(Png, ChecksumsMatchTheirKnownValues) {
    EXPECT_EQ(png_crc32(bytes_of("IEND")), 0xAE426082u);
    EXPECT_EQ(png_crc32(bytes_of("123456789")), 0xCBF43926u);
    EXPECT_EQ(adler32(bytes_of("Wikipedia")), 0x11E60398u);
    EXPECT_EQ(adler32({}), 1u);
}

TEST(Png, SmallImageFileLayout) {
    const Bytes pixels = {0x00, 0xFF, 0x80, 0x01, 0x02, 0x03};  // 3 x 2
    const Bytes png = encode_grey_png(3, 2, pixels);
    const Bytes expected_head = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,  // signature
                                 0,    0,   0,   13,  'I',  'H',  'D',  'R',  0, 0, 0,
                                 3,    0,   0,   0,   2,    8,    0,    0,    0, 0};
    ASSERT_GT(png.size(), expected_head.size());
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 29), expected_head);
    // The chunk CRC covers type and data but not the length word: 4 + 13 = 17 bytes from offset
    // 12.
    EXPECT_EQ(be32(png, 29), png_crc32({png.data() + 12, 17}));

    // IDAT: zlib header, one final stored block of the two filtered lines, Adler-32.
    const Bytes raw = {0, 0x00, 0xFF, 0x80, 0, 0x01, 0x02, 0x03};
    // Block length 8 is two lines of one filter byte and three pixels; 0xF7, 0xFF is its
    // complement, low byte first.
    Bytes idat = {0x78, 0x01, 0x01, 8, 0, 0xF7, 0xFF};
    idat.insert(idat.end(), raw.begin(), raw.end());
    const std::uint32_t adler = adler32(raw);
    for (int s : {24, 16, 8, 0}) idat.push_back(static_cast<std::uint8_t>(adler >> s));
    ASSERT_EQ(be32(png, 33), idat.size());
    EXPECT_EQ(Bytes(png.begin() + 37, png.begin() + 41), Bytes({'I', 'D', 'A', 'T'}));
    EXPECT_EQ(Bytes(png.begin() + 41, png.begin() + 41 + static_cast<long>(idat.size())), idat);

    const Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(Bytes(png.end() - 12, png.end()), iend);
    EXPECT_EQ(png.size(), 41 + idat.size() + 4 + 12);
}

TEST(Png, LargeImageSplitsIntoStoredBlocks) {
    const Bytes pixels(400 * 200, 0x5A);  // 80200 filtered bytes: two blocks
    const Bytes png = encode_grey_png(400, 200, pixels);
    const std::size_t idat = 37 + 4;
    EXPECT_EQ(png[idat + 2], 0);  // first block, not final
    EXPECT_EQ(png[idat + 3], 0xFF);
    EXPECT_EQ(png[idat + 4], 0xFF);
    // Skips the zlib header (2), the first block's header (5) and its full payload (65535).
    const std::size_t second = idat + 2 + 5 + 65535;
    EXPECT_EQ(png[second], 1);
    EXPECT_EQ(png[second + 1] | png[second + 2] << 8, 80200 - 65535);
}

TEST(Png, RefusesAMismatchedPixelCount) {
    EXPECT_TRUE(encode_grey_png(3, 2, Bytes(5)).empty());
    // Zero pixels do match 0 x 0, yet an empty image is refused too.
    EXPECT_TRUE(encode_grey_png(0, 0, {}).empty());
}

}  // namespace
}  // namespace kiv::codec
