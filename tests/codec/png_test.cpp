/*
 * Checks the grey PNG encoder in two ways: against fixed bytes and CRC values, and by decoding its
 * output with a separate test reader and comparing pixels. The small image pins the file layout;
 * the larger ones also bound the compressed size, so an encoder that merely stored its data would
 * fail. Input that cannot make an image must give an empty result.
 */
#include "codec/png.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "grey_png_reader.hpp"

namespace kiv::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The span borrows the characters, so they must outlive it. A literal's closing zero is not part
// of the view and stays out of the CRC.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string text_of(const Bytes& b) { return {b.begin(), b.end()}; }

TEST(Png, ChunkCrcMatchesItsKnownValues) {
    EXPECT_EQ(png_crc32(bytes_of("IEND")), 0xAE426082u);
    EXPECT_EQ(png_crc32(bytes_of("123456789")), 0xCBF43926u);
    EXPECT_EQ(png_crc32({}), 0u);
}

TEST(Png, SmallImageFileLayout) {
    const Bytes pixels = {0x00, 0xFF, 0x80, 0x01, 0x02, 0x03};  // 3 x 2
    const Bytes png = encode_grey_png(3, 2, pixels);
    const Bytes expected_head = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,  // signature
                                 0,    0,   0,   13,  'I',  'H',  'D',  'R',  0, 0, 0,
                                 3,    0,   0,   0,   2,    8,    0,    0,    0, 0};
    ASSERT_GT(png.size(), expected_head.size());
    // 29 bytes are the signature (8), IHDR's length and type (8) and its data (13). IHDR's CRC and
    // the next chunk's length take 8 more, which puts IDAT at 37.
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 29), expected_head);
    EXPECT_EQ(Bytes(png.begin() + 37, png.begin() + 41), Bytes({'I', 'D', 'A', 'T'}));
    EXPECT_EQ(png[41], 0x78) << "a zlib stream with deflate's 32 KiB window";

    const Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(Bytes(png.end() - 12, png.end()), iend);

    // Read back, every chunk's CRC checked: the same pixels.
    test::GreyPng back;
    std::string why;
    ASSERT_TRUE(test::read_grey_png(text_of(png), back, &why)) << why;
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.height, 2u);
    EXPECT_EQ(back.pixels, pixels);
}

TEST(Png, ImagesAreCompressedAndReadBackExactly) {
    struct Case {
        const char* name;
        std::uint32_t width, height;
        std::size_t most_idat_bytes;  // what deflate should get it under
    };
    for (const auto& c : {
             Case{"flat 400 x 200", 400, 200, 1000}, Case{"gradient 640 x 24", 640, 24, 2000},
             Case{"noise 64 x 64", 64, 64, 64 * 65 + 64},  // incompressible: little more than stored
         }) {
        Bytes pixels(std::size_t{c.width} * c.height);
        std::uint32_t seed = 12345;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Unsigned arithmetic wraps, so the sequence is the same everywhere.
            seed = seed * 1103515245u + 12345u;
            const std::string_view name = c.name;
            pixels[i] = name.starts_with("flat")       ? 0x5A
                        : name.starts_with("gradient") ? static_cast<std::uint8_t>(i % c.width / 3)
                                                       : static_cast<std::uint8_t>(seed >> 24);
        }
        const Bytes png = encode_grey_png(c.width, c.height, pixels);
        test::GreyPng back;
        std::string why;
        ASSERT_TRUE(test::read_grey_png(text_of(png), back, &why)) << c.name << ": " << why;
        EXPECT_EQ(back.pixels, pixels) << c.name;
        EXPECT_LT(back.idat_bytes, c.most_idat_bytes) << c.name;
    }
}

TEST(Png, RefusesAMismatchedPixelCount) {
    EXPECT_TRUE(encode_grey_png(3, 2, Bytes(5)).empty());
    // Here the count does match, 0 pixels for 0 x 0, yet no file is made.
    EXPECT_TRUE(encode_grey_png(0, 0, {}).empty());
}

}  // namespace
}  // namespace kiv::codec
