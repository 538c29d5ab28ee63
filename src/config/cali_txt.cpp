#include "config/cali_txt.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "codec/bytes.hpp"
#include "codec/number_text.hpp"
#include "codec/text.hpp"
#include "codec/text_scanner.hpp"
#include "config/record_fields.hpp"
#include "config/sensor_dsp.hpp"
#include "log/log.hpp"
#include "platform/output_file.hpp"
#include "platform/input_file.hpp"

namespace kiv {

namespace {

using codec::get_u16le;
using codec::get_u32le;
using codec::get_u8;
using codec::put_u16le;
using codec::put_u32le;
using codec::put_u8;
using codec::ScanValue;
namespace L6 = cali_v6;

constexpr std::size_t kMaxTextBytes = std::size_t{16} << 20;  // a calibration file is a few kilobytes
constexpr std::uint32_t kClosingValue = 888;

std::string fixed(float v) { return codec::format_fixed(v, 6); }

std::string formatted(const char* format, unsigned a, unsigned b, unsigned c, unsigned d, unsigned e) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, a, b, c, d, e);
    return buf;
}

void pair_line(std::string& out, long index, std::span<const std::uint8_t> rec, std::size_t at) {
    out += std::to_string(index) + ", " + fixed(get_f32le(rec, at)) + ", " + fixed(get_f32le(rec, at + 4)) + "\r\n";
}

}  // namespace

std::string cali_txt_text(const_cali_buffer work) {
    std::string out;
    out.reserve(16384);
    for (std::size_t i = 0; i < L6::points_ab; ++i)
        pair_line(out, static_cast<long>(i), work, L6::points_b + 8 * i);
    for (std::size_t i = 0; i < L6::points_ab; ++i)
        pair_line(out, static_cast<long>(i), work, L6::points_a + 8 * i);
    const auto cam = [&](unsigned c, std::size_t field) {
        const bool is_signed = field == L6::value_a || field == L6::value_b;
        const std::size_t at = L6::camera_block[c] + field;
        return std::to_string(field == L6::value_d ? get_u8(work, at)
                              : is_signed          ? static_cast<int>(codec::get_i16le(work, at))
                                                   : static_cast<int>(get_u16le(work, at)));
    };
    out += cam(0, L6::value_a) + " " + cam(0, L6::value_b) + " " + cam(1, L6::value_a) + " " +
           cam(1, L6::value_b) + "\r\n";
    out += cam(0, L6::value_d) + " " + cam(1, L6::value_d) + " " + cam(0, L6::l_boundary) + " " +
           cam(1, L6::l_boundary) + " " + cam(0, L6::r_boundary) + " " + cam(1, L6::r_boundary) + "\r\n";
    out += cam(0, L6::value_c) + " " + cam(1, L6::value_c) + "\r\n";
    for (std::size_t n = 0; n < L6::points_c_count; ++n)
        pair_line(out, static_cast<long>(n), work, L6::points_c + 8 * n);
    for (std::size_t r = 0; r < 3; ++r) {
        const std::size_t at = L6::matrix + 12 * r;
        out += fixed(get_f32le(work, at)) + ", " + fixed(get_f32le(work, at + 4)) + ", " +
               fixed(get_f32le(work, at + 8)) + "\r\n";
    }
    const std::uint32_t count =
        std::min<std::uint32_t>(get_u32le(work, L6::reg_count) & 0xFFFF, L6::reg_entries);
    out += std::to_string(count) + "\r\n";
    for (std::uint32_t m = 0; m < count; ++m) {
        const sensor_reg_entry e = sensor_reg_entry::read(work, L6::reg_list + kSensorRegEntrySize * m);
        out += formatted("%u %u 0x%02x 0x%02x 0x%02x\r\n", e.flags & 0x0Fu, static_cast<unsigned>(e.flags >> 4),
                         e.reg, e.value, e.mask);
    }
    out += std::to_string(kClosingValue) + " " + std::to_string(kClosingValue) + "\r\n";
    return out;
}

bool cali_txt_write(const std::filesystem::path& path, const_cali_buffer work) {
    std::string error;
    if (platform::write_output_file(path, cali_txt_text(work), &error)) return true;
    log_printf("%s\r\n", error.c_str());
    return false;
}

void cali_txt_read_text(cali_buffer work, std::string_view bytes) {
    const std::string text = codec::decode_text_file(bytes);
    std::fill(work.begin() + 4, work.begin() + L6::size, std::uint8_t{0});
    codec::TextScanner scanner(text);
    std::array<ScanValue, 6> v{};
    // Each pattern starts from zeros: what it does not match stays 0.
    const auto scan = [&](const char* pattern) {
        v = {};
        scanner.scan(pattern, v);
    };
    const auto scan_floats = [&](const char* pattern) {
        v = {};
        scanner.scan_either_separator(pattern, v);
    };
    const auto pair = [&](const char* pattern, std::size_t at) {
        scan_floats(pattern);  // the leading index is read and dropped
        put_f32le(work, at, v[1].real);
        put_f32le(work, at + 4, v[2].real);
    };
    for (std::size_t i = 0; i < L6::points_ab; ++i) pair("%d, %f, %f\r\n", L6::points_b + 8 * i);
    for (std::size_t i = 0; i < L6::points_ab; ++i) pair("%d, %f, %f\r\n", L6::points_a + 8 * i);

    const auto put16 = [&](unsigned camera, std::size_t field, std::uint32_t value) {
        put_u16le(work, L6::camera_block[camera] + field, static_cast<std::uint16_t>(value));
    };
    scan("%d %d %d %d\r\n");
    put16(0, L6::value_a, v[0].integer);
    put16(0, L6::value_b, v[1].integer);
    put16(1, L6::value_a, v[2].integer);
    put16(1, L6::value_b, v[3].integer);

    scan("%d %d %d %d %d %d\r\n");
    // Compared as the unsigned 32-bit numbers read, before they are cut to 16 bits.
    if (v[2].integer < kCaliMinLBoundary) log_printf("Please confirm \"Left cam L-boundary\" value.\r\n");
    if (v[3].integer < kCaliMinLBoundary) log_printf("Please confirm \"Right cam L-boundary\" value.\r\n");
    if (v[4].integer > kCaliMaxRBoundary) log_printf("Please confirm \"Left cam R-boundary\" value.\r\n");
    if (v[5].integer > kCaliMaxRBoundary) log_printf("Please confirm \"Right cam R-boundary\" value.\r\n");
    put_u8(work, L6::camera_block[0] + L6::value_d, static_cast<std::uint8_t>(v[0].integer));
    put_u8(work, L6::camera_block[1] + L6::value_d, static_cast<std::uint8_t>(v[1].integer));
    put16(0, L6::l_boundary, v[2].integer);
    put16(1, L6::l_boundary, v[3].integer);
    put16(0, L6::r_boundary, v[4].integer);
    put16(1, L6::r_boundary, v[5].integer);

    scan("%d %d\r\n");
    put16(0, L6::value_c, v[0].integer);
    put16(1, L6::value_c, v[1].integer);

    for (std::size_t n = 0; n < L6::points_c_count; ++n) pair("%d, %f, %f\n", L6::points_c + 8 * n);
    for (std::size_t r = 0; r < 3; ++r) {
        scan_floats("%f, %f, %f\r\n");
        for (std::size_t c = 0; c < 3; ++c) put_f32le(work, L6::matrix + 12 * r + 4 * c, v[c].real);
    }

    scan("%u\r\n");
    std::uint32_t count = v[0].integer;
    // The list holds 128 entries; a larger count would send the module past it.
    if (count > L6::reg_entries) {
        log_printf("[Warning] The register count %u is above %u: %u entries read.\r\n",
                   static_cast<unsigned>(count), static_cast<unsigned>(L6::reg_entries),
                   static_cast<unsigned>(L6::reg_entries));
        count = L6::reg_entries;
    }
    put_u32le(work, L6::reg_count, count);
    std::fill_n(work.begin() + L6::reg_list, L6::reg_entries * kSensorRegEntrySize, std::uint8_t{0});
    for (std::uint32_t m = 0; m < count; ++m) {
        scan("%u %u 0x%02x 0x%02x 0x%02x\r\n");
        sensor_reg_entry e;
        e.flags = static_cast<std::uint8_t>((v[0].integer & 0x0F) | (v[1].integer & 0x0F) << 4);
        e.reg = static_cast<std::uint8_t>(v[2].integer);
        e.value = static_cast<std::uint8_t>(v[3].integer);
        e.mask = static_cast<std::uint8_t>(v[4].integer);
        e.write(work, L6::reg_list + kSensorRegEntrySize * m);
    }
    // The closing line 888 888 is not read.
}

bool cali_txt_read(cali_buffer work, const std::filesystem::path& path, const cali_file_error_handler& on_file_error) {
    std::string bytes;
    std::string why;
    // Only a regular file is read: a FIFO or a device is refused without waiting on it.
    if (!platform::read_input_file(path, kMaxTextBytes, bytes, &why)) {
        if (on_file_error) on_file_error(kCaliFileErrorText, kCaliFileErrorCaption);
        return false;
    }
    cali_txt_read_text(work, bytes);
    return true;
}

}  // namespace kiv
