// The algorithm parameter section's floats share the INI value forms of the
// calibration: infinities and NaNs read back as the writer writes them.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <fstream>

#include "codec/bytes.hpp"
#include "codec/text.hpp"
#include "config/algo_param.hpp"
#include "config/algo_param_section.hpp"
#include "kivtool_program_run.hpp"
#include "platform/program_dir.hpp"

namespace kiv {
namespace {

TEST(AlgoParamFloatText, InfinitiesAndNansReadBack) {
    const test::ScratchDir dir("algo-float-text");
    std::ofstream(dir.path() / "algo_param_def.ini", std::ios::binary)
        << codec::encode_utf16le_file("param_0000=first\r\nparam_0001=second\r\nparam_0002=third\r\n");
    platform::set_program_dir(dir.path());
    struct ProgramDirBack {
        ~ProgramDirBack() { platform::set_program_dir({}); }
    } back;
    ASSERT_TRUE(load_algo_param_def());
    algo_param_tbl().mark_defined_used();
    std::array<std::uint8_t, kAlgoParamBlockBytes> block{};
    codec::put_u16le(block, 0, 3072);
    block[3] = 0x02;
    algo_block_set_value(block, 0, std::bit_cast<float>(0xFF800000u));  // -inf
    algo_block_set_value(block, 1, std::bit_cast<float>(0xFFC0BEEFu));  // -nan with a payload
    algo_block_set_value(block, 2, std::bit_cast<float>(0x7F800000u));  // +inf
    const auto path = dir.path() / "model_config.ini";
    {
        platform::ProfileFile file(path);
        ASSERT_TRUE(write_algo_param(file, block));
    }
    const std::string text = test::read_text_file(path);
    EXPECT_NE(text.find("first=-inf\r\nsecond=-nan\r\nthird=+inf\r\n"), std::string::npos) << text;
    // Over the block it came from: unchanged, the payload included.
    std::array<std::uint8_t, kAlgoParamBlockBytes> read = block;
    platform::ProfileFile file(path);
    ASSERT_TRUE(read_algo_param(read, file));
    EXPECT_EQ(read, block);
    // Over zeros: the quiet NaN of the sign written.
    read = {};
    ASSERT_TRUE(read_algo_param(read, file));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(algo_block_value(read, 0)), 0xFF800000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(algo_block_value(read, 1)), 0xFFC00000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(algo_block_value(read, 2)), 0x7F800000u);
}

}  // namespace
}  // namespace kiv
