/*
 * Checks the one-shot checksum and its continuing form against fixed values, against each other
 * and against a slow bitwise model. The rule behind most cases is that a result is also the
 * complete running state: the checksum of one part is the start value for the next, and a fresh
 * calculation starts from zero. Splits, chained regions and empty parts all rest on that rule. The
 * bitwise model then covers the lengths and alignments at which a block-wise loop changes its
 * path.
 */
#include "codec/crc32.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace kiv {
namespace {

const std::uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::uint32_t crc_of(std::string_view s) {
    return calc_crc32(bytes_of(s), static_cast<std::uint32_t>(s.size()));
}

TEST(Crc32Test, CheckValues) {
    struct Case {
        std::string_view text;
        std::uint32_t crc;
    };
    // Without the usual initial and final inversion these differ from the common CRC-32.
    for (const Case& c : {Case{"", 0}, Case{"abc", 0xCA6598D0u}, Case{"123456789", 0x2DFD2D88u}})
        EXPECT_EQ(crc_of(c.text), c.crc) << '"' << c.text << '"';
}

TEST(Crc32Test, ContinuingOverNothingKeepsTheValue) {
    // A null pointer is allowed when the length is zero, which matters for empty regions: data()
    // of an empty vector may be null.
    EXPECT_EQ(calc_crc32_from(0xCA6598D0u, nullptr, 0), 0xCA6598D0u);
    EXPECT_EQ(calc_crc32_from(0xFFFFFFFFu, bytes_of("x"), 0), 0xFFFFFFFFu);
}

TEST(Crc32Test, ChainsOverEverySplitOfTheInput) {
    const std::string_view whole = "123456789abcdefghijklmnopqrstuvwxyz";
    const std::uint32_t expected = crc_of(whole);
    // Both ends are included, so the first or the second part is empty once; 35 characters give 36
    // splits.
    for (std::size_t split = 0; split <= whole.size(); ++split) {
        const std::uint32_t first = crc_of(whole.substr(0, split));
        const std::string_view rest = whole.substr(split);
        EXPECT_EQ(calc_crc32_from(first, bytes_of(rest), static_cast<std::uint32_t>(rest.size())), expected)
            << "split at " << split;
    }
}

TEST(Crc32Test, ChainOfRegionsEqualsCrcOfTheirConcatenation) {
    // The flash layout check chains six regions; the module sees one contiguous range.
    std::vector<std::vector<std::uint8_t>> regions = {
        std::vector<std::uint8_t>(68, 0x11),   std::vector<std::uint8_t>(364, 0x22),
        std::vector<std::uint8_t>(3582, 0x33), std::vector<std::uint8_t>(0),
        std::vector<std::uint8_t>(1021, 0x55), std::vector<std::uint8_t>(7, 0x66)};
    std::vector<std::uint8_t> all;
    // Zero is the start value of calc_crc32, so the chain begins like a one-shot run. The empty
    // fourth region must leave the value alone, and the total comes to 5042 bytes.
    std::uint32_t chained = 0;
    for (const auto& r : regions) {
        chained = calc_crc32_from(chained, r.data(), static_cast<std::uint32_t>(r.size()));
        all.insert(all.end(), r.begin(), r.end());
    }
    EXPECT_EQ(chained, calc_crc32(all.data(), static_cast<std::uint32_t>(all.size())));
}

// The definition, one bit at a time: what the module computes.
std::uint32_t crc_bit_by_bit(std::uint32_t crc, const std::uint8_t* data, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        // The lowest bit leaves first, and a one leaving applies the polynomial: a value of 1
        // becomes 0xEDB88320 after one step, while 2 just becomes 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

TEST(Crc32Test, AgreesWithTheBitwiseDefinitionAtEveryLengthAndAlignment) {
    // Lengths around the block size of the table-driven loop, at every start
    // offset within a word, from several start values.
    std::vector<std::uint8_t> buf(200);
    // A fixed seed gives the same bytes on every run, so a reported start, offset and length can
    // be reproduced.
    std::mt19937 rng(13);
    for (auto& b : buf) b = static_cast<std::uint8_t>(rng());
    // The furthest read ends at 7 + 70 = 77 bytes, well inside the buffer; the full 200 bytes are
    // compared once after the loops.
    for (std::uint32_t start : {0u, 0xFFFFFFFFu, 0x2DFD2D88u})
        for (std::size_t offset = 0; offset < 8; ++offset)
            for (std::uint32_t len = 0; len <= 70; ++len)
                ASSERT_EQ(calc_crc32_from(start, buf.data() + offset, len),
                          crc_bit_by_bit(start, buf.data() + offset, len))
                    << "start " << start << ", offset " << offset << ", length " << len;
    EXPECT_EQ(calc_crc32(buf.data(), 200), crc_bit_by_bit(0, buf.data(), 200));
}

}  // namespace
}  // namespace kiv
