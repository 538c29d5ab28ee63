#pragma once
// Layout 1 of the model configuration record (versions 0x100, 0x101, 0x112,
// 0x113). Packed little-endian; several fields start at odd offsets. Field
// names follow the "model_config.ini" section and key of each field. Note that
// this layout stores the product identifier before the vendor identifier.
#include <array>
#include <cstddef>
#include <cstdint>

#include "config/model_cfg.hpp"
#include "config/record_fields.hpp"

namespace kiv {

namespace layout1_off {
inline constexpr std::size_t pid = 4;                    // "Public" / "PID", 16 bits
inline constexpr std::size_t vid = 6;                    // "Public" / "VID", 16 bits
inline constexpr std::size_t product = 8;                // "Customer" / "Product", 8 bits
inline constexpr std::size_t serial_number = 9;          // "Customer" / "SerialNumber", 16 bits
inline constexpr std::size_t led_async_enabled = 11;     // 8 bits
inline constexpr std::size_t led_async_time_delay = 12;  // 16 bits
inline constexpr std::size_t auto_refresh_enabled = 14;  // 8 bits
inline constexpr std::size_t resolution_width = 15;      // unsigned 32 bits
inline constexpr std::size_t resolution_height = 19;     // unsigned 32 bits
inline constexpr std::size_t active_area_width = 23;     // signed 32 bits
inline constexpr std::size_t active_area_height = 27;    // signed 32 bits
inline constexpr std::size_t grid_init_x = 31;           // float
inline constexpr std::size_t grid_step_x = 35;           // float
inline constexpr std::size_t grid_init_y = 39;           // float
inline constexpr std::size_t grid_step_y = 43;           // float
inline constexpr std::size_t novline = 47;               // "Exposure time", 8 bits each from here
inline constexpr std::size_t exposure_pixel_l = 48;
inline constexpr std::size_t exposure_pixel_m = 49;
inline constexpr std::size_t exposure_pixel_h = 50;
inline constexpr std::size_t light_threshold = 51;
inline constexpr std::size_t dark_threshold = 52;
inline constexpr std::size_t right_bound_of_lcam = 53;  // 16 bits each from here
inline constexpr std::size_t left_bound_of_rcam = 55;
inline constexpr std::size_t obj_s2d_size_mm = 57;
inline constexpr std::size_t freeze_pixel_mm = 59;
inline constexpr std::size_t gap_x_mm = 61;
inline constexpr std::size_t gap_y_mm = 63;
inline constexpr std::size_t bright_line = 65;
inline constexpr std::size_t start_gain = 67;
inline constexpr std::size_t explt_pixel = 69;  // float
inline constexpr std::size_t lcam_x = 73;       // signed 32 bits each, to rcam_y
inline constexpr std::size_t lcam_y = 77;
inline constexpr std::size_t rcam_x = 81;
inline constexpr std::size_t rcam_y = 85;
inline constexpr std::size_t light_dilation_lvl = 89;  // 8 bits each, to dark_erosion_lvl
inline constexpr std::size_t light_erosion_lvl = 90;
inline constexpr std::size_t dark_dilation_lvl = 91;
inline constexpr std::size_t dark_erosion_lvl = 92;
inline constexpr std::size_t grid_offset = 93;  // signed 32 bits each, to dilation_corner_size
inline constexpr std::size_t grid_cali_step = 97;
inline constexpr std::size_t dilation_corner_size = 101;
inline constexpr std::size_t model_name = 105;  // 40-byte texts
inline constexpr std::size_t bar_code = 145;
inline constexpr std::size_t manufacturer = 185;
inline constexpr std::size_t product_type2 = 225;
inline constexpr std::size_t serial_num2 = 265;
inline constexpr std::size_t delta_x = 305;  // floats, to gain_y
inline constexpr std::size_t delta_y = 309;
inline constexpr std::size_t gain_x = 313;
inline constexpr std::size_t gain_y = 317;
inline constexpr std::size_t factory_mode = 321;  // unsigned 32 bits
inline constexpr std::size_t ue_param = 325;      // 20 signed 32-bit values
}  // namespace layout1_off

inline constexpr std::size_t kLayout1BaseBytes = 305;        // head to serial_num2
inline constexpr std::size_t kLayout1PanelMappingEnd = 325;  // behind factory_mode
inline constexpr std::size_t kUeParamCount = 20;
inline constexpr std::size_t kLayout1UeParamEnd = 405;

// How much of layout 1 a record carries.
enum class Layout1Extent {
    base,           // offsets 0..304
    panel_mapping,  // and panel mapping and factory mode, 305..324
    ue_param,       // and UE_Param, 325..404
};

// The extent that belongs to a version word (base for one the program does not know).
Layout1Extent layout1_extent(std::uint16_t version);

struct ModelCfgLayout1 {
    std::uint16_t length = 0;
    std::uint8_t minor_version = 0;
    std::uint8_t major_version = 0;
    std::uint16_t pid = 0;
    std::uint16_t vid = 0;
    std::uint8_t product = 0;
    std::uint16_t serial_number = 0;
    std::uint8_t led_async_enabled = 0;
    std::uint16_t led_async_time_delay = 0;
    std::uint8_t auto_refresh_enabled = 0;
    std::uint32_t resolution_width = 0;
    std::uint32_t resolution_height = 0;
    std::int32_t active_area_width = 0;
    std::int32_t active_area_height = 0;
    float grid_init_x = 0;
    float grid_step_x = 0;
    float grid_init_y = 0;
    float grid_step_y = 0;
    std::uint8_t novline = 0;
    std::uint8_t exposure_pixel_l = 0;
    std::uint8_t exposure_pixel_m = 0;
    std::uint8_t exposure_pixel_h = 0;
    std::uint8_t light_threshold = 0;
    std::uint8_t dark_threshold = 0;
    std::uint16_t right_bound_of_lcam = 0;
    std::uint16_t left_bound_of_rcam = 0;
    std::uint16_t obj_s2d_size_mm = 0;
    std::uint16_t freeze_pixel_mm = 0;
    std::uint16_t gap_x_mm = 0;
    std::uint16_t gap_y_mm = 0;
    std::uint16_t bright_line = 0;
    std::uint16_t start_gain = 0;
    float explt_pixel = 0;
    std::int32_t lcam_x = 0;
    std::int32_t lcam_y = 0;
    std::int32_t rcam_x = 0;
    std::int32_t rcam_y = 0;
    std::uint8_t light_dilation_lvl = 0;
    std::uint8_t light_erosion_lvl = 0;
    std::uint8_t dark_dilation_lvl = 0;
    std::uint8_t dark_erosion_lvl = 0;
    std::int32_t grid_offset = 0;
    std::int32_t grid_cali_step = 0;
    std::int32_t dilation_corner_size = 0;
    RecordText model_name{};
    RecordText bar_code{};
    RecordText manufacturer{};
    RecordText product_type2{};
    RecordText serial_num2{};
    float delta_x = 0;
    float delta_y = 0;
    float gain_x = 0;
    float gain_y = 0;
    std::uint32_t factory_mode = 0;
    std::array<std::int32_t, kUeParamCount> ue_param{};

    friend bool operator==(const ModelCfgLayout1&, const ModelCfgLayout1&) = default;
};

// Reads every layout-1 field from the buffer, whatever the version says.
ModelCfgLayout1 decode_layout1(const kiv_model_cfg& rec);
// Writes the head and the fields up to `extent`; every other byte of `rec` is kept.
void encode_layout1(const ModelCfgLayout1& fields, Layout1Extent extent, kiv_model_cfg& rec);

}  // namespace kiv
