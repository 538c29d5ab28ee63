#include "sim/model_config_record.hpp"

#include <algorithm>
#include <array>

#include "codec/bytes.hpp"

namespace kiv::sim {

namespace {

using codec::put_u16le;
using codec::put_u32le;
using codec::put_u8;

void put_i32(std::span<std::uint8_t> b, std::size_t at, std::int32_t v) {
    put_u32le(b, at, static_cast<std::uint32_t>(v));
}
// 20 UTF-16 units; the text ends at the first zero.
void put_text(std::span<std::uint8_t> b, std::size_t at, const char16_t* text) {
    for (std::size_t i = 0; i < 20; ++i) put_u16le(b, at + 2 * i, 0);
    for (std::size_t i = 0; i < 19 && text[i] != 0; ++i) put_u16le(b, at + 2 * i, text[i]);
}

// Bytes behind the last field the layout names: the host must carry them as they are.
void put_carried(std::span<std::uint8_t> b, std::size_t at) {
    for (std::size_t i = 0; i < model_config_sample::carried_bytes; ++i)
        put_u8(b, at + i, static_cast<std::uint8_t>(model_config_sample::carried_first + i));
}

void put_head(std::span<std::uint8_t> b, std::uint16_t length, std::uint16_t version) {
    put_u16le(b, 0, length);
    put_u8(b, 2, static_cast<std::uint8_t>(version & 0xFF));
    put_u8(b, 3, static_cast<std::uint8_t>(version >> 8));
}

/* Layout 1 (0x100, 0x101, 0x112, 0x113):
 *   4 PID, 6 VID, 8 product, 9 serial number (16 bits, odd), 11 LED async,
 *   12 LED delay, 14 auto refresh, 15/19 resolution (u32), 23/27 active area (i32),
 *   31..46 grid init/step x/y (floats), 47..52 exposure and thresholds (u8),
 *   53..68 eight 16-bit values, 69 explt pixel (float), 73..88 camera positions
 *   (i32), 89..92 dilation/erosion levels, 93/97/101 grid offset, cali step,
 *   dilation corner (i32), 105/145/185/225/265 texts,
 *   305..317 panel mapping (floats), 321 factory mode (u32), 325 20 UE params (i32). */
void write_layout1(std::span<std::uint8_t> b, std::uint16_t version, UsbId id) {
    namespace v = model_config_sample;
    const bool stores_305 = version == 0x100 || version == 0x101;
    put_head(b, stores_305 ? 305 : static_cast<std::uint16_t>(kModelConfigRecordSize), version);
    put_u16le(b, 4, id.product);
    put_u16le(b, 6, id.vendor);
    put_u8(b, 8, v::product);
    put_u16le(b, 9, v::serial_number);
    put_u8(b, 11, 1);
    put_u16le(b, 12, v::led_delay);
    put_u8(b, 14, 1);
    put_u32le(b, 15, 32767);
    put_u32le(b, 19, 32767);
    put_i32(b, 23, 1920);
    put_i32(b, 27, 1080);
    codec::put_f32le(b, 31, 0.5f);
    codec::put_f32le(b, 35, 10.25f);
    codec::put_f32le(b, 39, -0.5f);
    codec::put_f32le(b, 43, 10.75f);
    const std::array<std::uint8_t, 6> exposure = {12, 40, 80, 120, 30, 20};
    for (std::size_t i = 0; i < exposure.size(); ++i) put_u8(b, 47 + i, exposure[i]);
    const std::array<std::uint16_t, 8> sizes = {250, 270, 8, 3, 5, 6, 900, 16};
    for (std::size_t i = 0; i < sizes.size(); ++i) put_u16le(b, 53 + 2 * i, sizes[i]);
    codec::put_f32le(b, 69, 1.5f);
    put_i32(b, 73, -15);
    put_i32(b, 77, -20);
    put_i32(b, 81, 1935);
    put_i32(b, 85, -20);
    for (std::size_t i = 0; i < 4; ++i) put_u8(b, 89 + i, static_cast<std::uint8_t>(i + 1));
    put_i32(b, 93, -3);
    put_i32(b, 97, 96);
    put_i32(b, 101, 7);
    put_text(b, 105, v::model_name);
    put_text(b, 145, v::bar_code);
    put_text(b, 185, v::manufacturer);
    put_text(b, 225, v::product_type);
    put_text(b, 265, v::serial_num);
    if (version == 0x100) return;
    // A 0x101 module stores 305 bytes but still answers the panel mapping behind them.
    codec::put_f32le(b, 305, 1.5f);
    codec::put_f32le(b, 309, -2.25f);
    codec::put_f32le(b, 313, 1.25f);
    codec::put_f32le(b, 317, 0.75f);
    put_u32le(b, 321, v::factory_mode);
    if (version != 0x113) {
        if (version == 0x112) put_carried(b, 325);
        return;
    }
    for (std::size_t i = 0; i < 20; ++i) put_i32(b, 325 + 4 * i, static_cast<std::int32_t>(i) * 10 - 45);
    put_carried(b, 405);
}

// The module's sensor register settings: register and mask of settings 0..9
// (entry kind 0) and of the flip setting (kind 2), and camera 0's value; camera
// c holds value + c, which stays inside every mask and, for the filter
// (register 0x97), gives the codes 0, 1 and 2 of the sizes 1, 3 and 5.
struct SensorSetting {
    std::uint8_t kind, reg, mask, value;
};
constexpr std::array<SensorSetting, 11> kSensorSettings = {{
    {0, 0x02, 0x0f, 4},
    {0, 0x10, 0x7f, 40},
    {0, 0x11, 0x7f, 30},
    {0, 0x12, 0x7f, 20},
    {0, 0x13, 0xff, 1},
    {0, 0x14, 0xff, 2},
    {0, 0x15, 0xff, 1},
    {0, 0x16, 0xff, 2},
    {0, 0x97, 0x07, 0},
    {0, 0x98, 0xff, 3},
    {2, 0x08, 0x03, 1},
}};

/* Layout 2 (0x102, 0x103):
 *   4 VID, 6 PID, 8 bcdDevice, 10/50/90/130/170 texts, 210 LED async,
 *   211 LED delay in us (16 bits, odd), 213 update refresh, 214/216 resolution,
 *   218/220 physical size, 222 72 four-byte sensor register entries
 *   (byte 0: enable | camera << 1 | kind << 4; register; value; mask),
 *   510..1023 not interpreted,
 *   1024 algorithm parameter block: length 3072, version 2.0, 767 floats. */
void write_layout2(std::span<std::uint8_t> b, std::uint16_t version, UsbId id) {
    namespace v = model_config_sample;
    put_head(b, static_cast<std::uint16_t>(kModelConfigRecordSize), version);
    put_u16le(b, 4, id.vendor);
    put_u16le(b, 6, id.product);
    put_u16le(b, 8, v::bcd_device);
    put_text(b, 10, v::model_name);
    put_text(b, 50, v::bar_code);
    put_text(b, 90, v::manufacturer);
    put_text(b, 130, v::product_type);
    put_text(b, 170, v::serial_num);
    put_u8(b, 210, 1);
    put_u16le(b, 211, v::led_delay_us);
    put_u8(b, 213, 1);
    put_u16le(b, 214, 4095);
    put_u16le(b, 216, 4095);
    put_u16le(b, 218, 527);
    put_u16le(b, 220, 296);
    std::size_t at = 222;
    for (std::uint8_t camera = 0; camera < 3; ++camera) {
        for (const auto& s : kSensorSettings) {
            put_u8(b, at, static_cast<std::uint8_t>(1 | camera << 1 | s.kind << 4));
            put_u8(b, at + 1, s.reg);
            put_u8(b, at + 2, static_cast<std::uint8_t>(s.value + camera));
            put_u8(b, at + 3, s.mask);
            at += 4;
        }
    }
    put_u16le(b, 1024, 3072);
    put_u8(b, 1026, 0);
    put_u8(b, 1027, 2);
    for (std::size_t i = 0; i < 767; ++i) codec::put_f32le(b, 1028 + 4 * i, static_cast<float>(i + 1) * 0.5f);
    put_carried(b, 510);
}

}  // namespace

bool is_model_config_version(std::uint16_t version) {
    switch (version) {
        case 0x100:
        case 0x101:
        case 0x102:
        case 0x103:
        case 0x112:
        case 0x113:
            return true;
        default:
            return false;
    }
}

void write_model_config_record(std::span<std::uint8_t> out, std::uint16_t version, UsbId id) {
    auto record = out.first(std::min(out.size(), kModelConfigRecordSize));
    std::fill(record.begin(), record.end(), std::uint8_t{0});
    switch (version) {
        case 0x100:
        case 0x101:
        case 0x112:
        case 0x113:
            write_layout1(record, version, id);
            break;
        case 0x102:
        case 0x103:
            write_layout2(record, version, id);
            break;
        default:
            put_head(record, static_cast<std::uint16_t>(kModelConfigRecordSize), version);
            break;
    }
}

}  // namespace kiv::sim
