// The simulated module's sample model configuration records: every value the
// operator's file shows differs from zero and from the reader's sentinel or
// default, so that a value lost on its way through a file shows in a test.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "config/algo_param.hpp"
#include "config/model_cfg_layout1.hpp"
#include "config/model_cfg_layout2.hpp"
#include "sim/model_config_record.hpp"

namespace kiv {
namespace {

kiv_model_cfg sim_record(std::uint16_t version) {
    kiv_model_cfg rec;
    sim::write_model_config_record(rec.bytes, version, {0x1209, 0x3008});
    return rec;
}

// Text fields have two values that would hide a loss: empty, and the "N/A" sentinel. The name goes
// into the message because the callers pass many fields through this one check.
void expect_text(const RecordText& t, const char* name) {
    const std::u16string v = text_value(t);
    EXPECT_FALSE(v.empty()) << name;
    EXPECT_NE(v, u"N/A") << name;
}

TEST(SimModelConfigSample, Layout1FieldsAreNeitherZeroNorSentinels) {
    for (std::uint16_t version : {0x100, 0x101, 0x112, 0x113}) {
        // The trace prints the version in decimal, so a failure in 0x113 shows as 275.
        SCOPED_TRACE(version);
        const ModelCfgLayout1 f = decode_layout1(sim_record(version));
        // A braced list needs one element type, so the narrower fields are widened to 32 bits; the
        // braces make the compiler reject a conversion that could lose bits. The sentinel for
        // these numbers is 9999.
        for (std::uint32_t v : {std::uint32_t{f.pid}, std::uint32_t{f.vid}, std::uint32_t{f.serial_number},
                                std::uint32_t{f.led_async_time_delay}, std::uint32_t{f.right_bound_of_lcam},
                                std::uint32_t{f.left_bound_of_rcam}, std::uint32_t{f.obj_s2d_size_mm},
                                std::uint32_t{f.freeze_pixel_mm}, std::uint32_t{f.gap_x_mm},
                                std::uint32_t{f.gap_y_mm}, std::uint32_t{f.bright_line}, std::uint32_t{f.start_gain},
                                f.resolution_width, f.resolution_height}) {
            EXPECT_NE(v, 0u);
            EXPECT_NE(v, 9999u);
        }
        // A byte cannot hold 9999, so the value to avoid here is 255.
        for (std::uint8_t v : {f.product, f.led_async_enabled, f.auto_refresh_enabled, f.novline,
                               f.exposure_pixel_l, f.exposure_pixel_m, f.exposure_pixel_h, f.light_threshold,
                               f.dark_threshold, f.light_dilation_lvl, f.light_erosion_lvl, f.dark_dilation_lvl,
                               f.dark_erosion_lvl}) {
            EXPECT_NE(v, 0);
            EXPECT_NE(v, 255);
        }
        for (std::int32_t v : {f.active_area_width, f.active_area_height, f.lcam_x, f.lcam_y, f.rcam_x, f.rcam_y,
                               f.grid_offset, f.grid_cali_step, f.dilation_corner_size}) {
            EXPECT_NE(v, 0);
            EXPECT_NE(v, 9999);
        }
        // The floats are checked against zero only.
        for (float v : {f.grid_init_x, f.grid_init_y, f.grid_step_x, f.grid_step_y, f.explt_pixel}) EXPECT_NE(v, 0.0f);
        expect_text(f.model_name, "model_name");
        expect_text(f.bar_code, "bar_code");
        expect_text(f.manufacturer, "manufacturer");
        expect_text(f.product_type2, "product_type2");
        expect_text(f.serial_num2, "serial_num2");
        // Version 0x100 ends here: the panel mapping and factory mode are checked from 0x101 on.
        if (version == 0x100) continue;
        // The panel mapping readers default to 0.0 (deltas) and 1.0 (gains).
        for (float v : {f.delta_x, f.delta_y, f.gain_x, f.gain_y}) {
            EXPECT_NE(v, 0.0f);
            EXPECT_NE(v, 1.0f);
        }
        // Both all bits clear and all bits set are ruled out for this field.
        EXPECT_NE(f.factory_mode, 0u);
        EXPECT_NE(f.factory_mode, 0xFFFFFFFFu);
        // The ue_param values are checked for version 0x113 alone.
        if (version != 0x113) continue;
        for (std::int32_t v : f.ue_param) EXPECT_NE(v, 0);
    }
}

TEST(SimModelConfigSample, Layout2FieldsSensorSettingsAndParametersAreNeitherZeroNorDefaults) {
    for (std::uint16_t version : {0x102, 0x103}) {
        SCOPED_TRACE(version);
        // The whole record is kept because two readers use it: the layout 2 decoder here and the
        // parameter block at the end.
        const kiv_model_cfg rec = sim_record(version);
        const ModelCfgLayout2 f = decode_layout2(rec);
        for (std::uint32_t v : {std::uint32_t{f.vid}, std::uint32_t{f.pid}, std::uint32_t{f.bcd_device},
                                std::uint32_t{f.led_async}, std::uint32_t{f.led_delay_us},
                                std::uint32_t{f.update_refresh}, std::uint32_t{f.resolution_x},
                                std::uint32_t{f.resolution_y}, std::uint32_t{f.physical_x},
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
            // Each slot takes 4 bytes: flags, register, value and mask.
            const std::uint8_t* e = f.sensor_reg_table.data() + 4 * slot;
            if (slot >= 33) {
                // Or-ing the four bytes gives zero only if each of them is zero, so the 39 unused
                // slots must be entirely blank.
                EXPECT_EQ(e[0] | e[1] | e[2] | e[3], 0) << slot;
                continue;
            }
            const std::size_t camera = slot / 11, setting = slot % 11;
            // Bit 0 marks the entry enabled, the camera number starts at bit 1, and the last
            // setting adds a 2 at bit 4. Slot 32 is camera 2, setting 10: 1 | 4 | 32 = 37. Slot 30
            // is camera 2, setting 8: 1 | 4 = 5.
            EXPECT_EQ(e[0], 1 | camera << 1 | (setting == 10 ? 2 : 0) << 4) << slot;
            EXPECT_EQ(e[1], registers[setting]) << slot;
            // Masking must leave the value unchanged, which means it has no bit outside its mask.
            EXPECT_EQ(e[2] & e[3], e[2]) << slot;
            // The filter's code equals the camera number, so camera 0 rightly holds a zero and the
            // non-zero rule cannot apply to this setting.
            if (setting == 8)
                EXPECT_EQ(e[2], camera) << slot;
            else
                EXPECT_NE(e[2], 0) << slot;
        }

        const const_algo_param_block block = algo_param_block_of(rec);
        EXPECT_EQ(algo_block_length(block), 3072);
        EXPECT_EQ(algo_block_version(block), 0x200);
        // The index in the message tells which parameter is zero, as the values carry no names
        // here.
        for (std::size_t i = 0; i < kAlgoParamCount; ++i) EXPECT_NE(algo_block_value(block, i), 0.0f) << i;
    }
}

}  // namespace
}  // namespace kiv
