// The simulated module's sample model configuration records: every value the
// operator's file shows differs from zero and from the reader's sentinel or
// default, so that a value lost on its way through a file shows in a test.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "config/algo_param.hpp"
#include "config/model_cfg_layout1.hpp"
#include "config/model_cfg_layout2.hpp"
#include "kivlib/dev_info.hpp"
#include "kivlib/model_cfg_transfer.hpp"
#include "kivlib_sim_fixture.hpp"
#include "sim/model_config_record.hpp"

namespace kiv {
namespace {

kiv_model_cfg sim_record(std::uint16_t version) {
    kiv_model_cfg rec;
    sim::write_model_config_record(rec.bytes, version, {0x1209, 0x3008});
    return rec;
}

void expect_text(const RecordText& t, const char* name) {
    const std::u16string v = text_value(t);
    EXPECT_FALSE(v.empty()) << name;
    EXPECT_NE(v, u"N/A") << name;
}

TEST(SimModelConfigSample, Layout1FieldsAreNeitherZeroNorSentinels) {
    for (std::uint16_t version : {0x100, 0x101, 0x112, 0x113}) {
        SCOPED_TRACE(version);
        const ModelCfgLayout1 f = decode_layout1(sim_record(version));
        for (std::uint32_t v : {std::uint32_t{f.pid}, std::uint32_t{f.vid}, std::uint32_t{f.serial_number},
                                std::uint32_t{f.led_async_time_delay}, std::uint32_t{f.right_bound_of_lcam},
                                std::uint32_t{f.left_bound_of_rcam}, std::uint32_t{f.obj_s2d_size_mm},
                                std::uint32_t{f.freeze_pixel_mm}, std::uint32_t{f.gap_x_mm},
                                std::uint32_t{f.gap_y_mm}, std::uint32_t{f.bright_line},
                                std::uint32_t{f.start_gain}, f.resolution_width, f.resolution_height}) {
            EXPECT_NE(v, 0u);
            EXPECT_NE(v, 9999u);
        }
        for (std::uint8_t v :
             {f.product, f.led_async_enabled, f.auto_refresh_enabled, f.novline, f.exposure_pixel_l,
              f.exposure_pixel_m, f.exposure_pixel_h, f.light_threshold, f.dark_threshold,
              f.light_dilation_lvl, f.light_erosion_lvl, f.dark_dilation_lvl, f.dark_erosion_lvl}) {
            EXPECT_NE(v, 0);
            EXPECT_NE(v, 255);
        }
        for (std::int32_t v : {f.active_area_width, f.active_area_height, f.lcam_x, f.lcam_y, f.rcam_x,
                               f.rcam_y, f.grid_offset, f.grid_cali_step, f.dilation_corner_size}) {
            EXPECT_NE(v, 0);
            EXPECT_NE(v, 9999);
        }
        for (float v : {f.grid_init_x, f.grid_init_y, f.grid_step_x, f.grid_step_y, f.explt_pixel})
            EXPECT_NE(v, 0.0f);
        expect_text(f.model_name, "model_name");
        expect_text(f.bar_code, "bar_code");
        expect_text(f.manufacturer, "manufacturer");
        expect_text(f.product_type2, "product_type2");
        expect_text(f.serial_num2, "serial_num2");
        if (version == 0x100) continue;
        // The panel mapping readers default to 0.0 (deltas) and 1.0 (gains).
        for (float v : {f.delta_x, f.delta_y, f.gain_x, f.gain_y}) {
            EXPECT_NE(v, 0.0f);
            EXPECT_NE(v, 1.0f);
        }
        EXPECT_NE(f.factory_mode, 0u);
        EXPECT_NE(f.factory_mode, 0xFFFFFFFFu);
        if (version != 0x113) continue;
        for (std::int32_t v : f.ue_param) EXPECT_NE(v, 0);
    }
}

TEST(SimModelConfigSample, Layout2FieldsSensorSettingsAndParametersAreNeitherZeroNorDefaults) {
    for (std::uint16_t version : {0x102, 0x103}) {
        SCOPED_TRACE(version);
        const kiv_model_cfg rec = sim_record(version);
        const ModelCfgLayout2 f = decode_layout2(rec);
        for (std::uint32_t v :
             {std::uint32_t{f.vid}, std::uint32_t{f.pid}, std::uint32_t{f.bcd_device},
              std::uint32_t{f.led_async}, std::uint32_t{f.led_delay_us}, std::uint32_t{f.update_refresh},
              std::uint32_t{f.resolution_x}, std::uint32_t{f.resolution_y}, std::uint32_t{f.physical_x},
              std::uint32_t{f.physical_y}})
            EXPECT_NE(v, 0u);
        expect_text(f.model_name, "model_name");
        expect_text(f.bar_code, "bar_code");
        expect_text(f.manufacturer, "manufacturer");
        expect_text(f.product_type, "product_type");
        expect_text(f.serial_num, "serial_num");

        // 33 enabled entries in the order a host rebuilds them (camera by
        // camera, the eleven settings in turn), values inside their masks, the
        // filter (register 0x97) as a code 0 to 2, every other value non-zero.
        const std::array<std::uint8_t, 11> registers = {0x02, 0x10, 0x11, 0x12, 0x13, 0x14,
                                                        0x15, 0x16, 0x97, 0x98, 0x08};
        for (std::size_t slot = 0; slot < 72; ++slot) {
            const std::uint8_t* e = f.sensor_reg_table.data() + 4 * slot;
            if (slot >= 33) {
                EXPECT_EQ(e[0] | e[1] | e[2] | e[3], 0) << slot;
                continue;
            }
            const std::size_t camera = slot / 11, setting = slot % 11;
            EXPECT_EQ(e[0], 1 | camera << 1 | (setting == 10 ? 2 : 0) << 4) << slot;
            EXPECT_EQ(e[1], registers[setting]) << slot;
            EXPECT_EQ(e[2] & e[3], e[2]) << slot;
            if (setting == 8)
                EXPECT_EQ(e[2], camera) << slot;
            else
                EXPECT_NE(e[2], 0) << slot;
        }

        const const_algo_param_block block = algo_param_block_of(rec);
        EXPECT_EQ(algo_block_length(block), 3072);
        EXPECT_EQ(algo_block_version(block), 0x200);
        for (std::size_t i = 0; i < kAlgoParamCount; ++i) EXPECT_NE(algo_block_value(block, i), 0.0f) << i;
    }
}

// A version 0x102 module is written in the 3582-byte transmitted form and
// answers its own layout afterwards: what a later Get reads, and what a
// later device-information write carries over.
class SimModelConfigStore : public test::SimModuleTest {
protected:
    std::vector<std::uint8_t> area_record() {
        const auto& area = module().state().device_info;
        return {area.begin() + 0x8000, area.begin() + 0x8000 + 4096};
    }
    std::vector<std::uint8_t> read_record() {
        std::vector<std::uint8_t> rec(4096);
        codec::put_u16le(rec, 0, 4096);
        EXPECT_TRUE(get_model_cfg_newer_fw(handle, rec)) << log_history();
        return rec;
    }
};

TEST_F(SimModelConfigStore, ATransmittedVersion0x102RecordIsKeptInTheLayoutReport9Answers) {
    start(R"("model_config_version": "0x102")");
    const std::vector<std::uint8_t> before = area_record();

    // The transmitted form: head, identity fields, an old-style block, the sensor table at 3294.
    std::vector<std::uint8_t> tx(3582, 0);
    tx[0] = 0xFE;  // 3582
    tx[1] = 0x0D;
    tx[2] = 0x02;
    tx[3] = 0x01;
    for (std::size_t i = 4; i < 222; ++i) tx[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 222; i < 222 + 744; ++i) tx[i] = 0xB1;
    for (std::size_t i = 0; i < 288; ++i) tx[3294 + i] = static_cast<std::uint8_t>(0x40 + i);
    ASSERT_TRUE(update_dev_info_newer_fw(handle, nullptr, {}, tx)) << log_history();

    // Identity from the form, the sensor table at 222 again, everything else as it was.
    std::vector<std::uint8_t> expected = before;
    std::copy(tx.begin() + 2, tx.begin() + 222, expected.begin() + 2);
    std::copy(tx.begin() + 3294, tx.end(), expected.begin() + 222);
    EXPECT_EQ(area_record(), expected);
    EXPECT_EQ(read_record(), expected);
    const auto h = std::span<const std::uint8_t>(module().state().device_info).first(68);
    EXPECT_EQ(codec::get_u32le(h, 60), 4096u);
    EXPECT_EQ(codec::get_u32le(h, 64), calc_crc32(expected.data(), 4096));

    // A later write that carries the module's record over keeps it as it is.
    ASSERT_TRUE(update_dev_info_newer_fw(handle, nullptr, {}, {})) << log_history();
    EXPECT_EQ(area_record(), expected);
}

TEST_F(SimModelConfigStore, OtherRecordsAreKeptAsTheyArrive) {
    struct Case {
        const char* keys;
        std::uint16_t length;
        std::uint8_t minor, major;
    };
    // A record of another version, a 0x102 record in the module's own layout
    // (length 4096), and a transmitted form that reaches a module which held
    // no 0x102 record to keep its other bytes from (a default table of a flash
    // layout update).
    for (const Case& c : {Case{R"("model_config_version": "0x113")", 4096, 0x13, 0x01},
                          Case{R"("model_config_version": "0x102")", 4096, 0x02, 0x01},
                          Case{R"("model_config_version": "0x113")", 3582, 0x13, 0x01},
                          Case{R"("model_config_version": "0x103")", 3582, 0x02, 0x01}}) {
        SCOPED_TRACE(c.length);
        start(c.keys);
        std::vector<std::uint8_t> rec = area_record();
        codec::put_u16le(rec, 0, c.length);
        rec[2] = c.minor;
        rec[3] = c.major;
        for (std::size_t i = 222; i < 1024; ++i) rec[i] = static_cast<std::uint8_t>(i);
        ASSERT_TRUE(update_dev_info_newer_fw(handle, nullptr, {}, rec)) << log_history();
        std::vector<std::uint8_t> now = area_record();
        EXPECT_TRUE(std::equal(rec.begin(), rec.begin() + c.length, now.begin()));
    }
}

}  // namespace
}  // namespace kiv
