/*
 * Converts calibration records between the module's layouts and the working layouts, choosing the
 * way by the version byte. Versions 6 and 10 are plain copies, while 5 and 9 are rebuilt field by
 * field. One walk over the version 9 fields gives name, offset and kind to both directions, so
 * they cannot disagree about the layout. Values pass by name through cali_param's table into the
 * named values. On the way back the destination must still hold the module's record, as its
 * version decides the conversion and its untouched bytes survive in version 9.
 */
#include "config/cali_info.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "codec/bytes.hpp"
#include "config/cali_param.hpp"
#include "config/record_fields.hpp"

namespace kiv {

namespace {

// Callers with a single number pass 0 for `b`; snprintf ignores surplus arguments.
std::string format_name(const char* format, unsigned a, unsigned b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// A point takes 8 bytes: two 16-bit positions at 0 and 2, then the float weight at 4.
void visit_points(const std::function<void(const cali_v9_field&)>& visit, const std::string& key,
                  std::size_t at) {
    visit({key + "_l", at, cali_v9_kind::position});
    visit({key + "_r", at + 2, cali_v9_kind::position});
    visit({key + "_wp", at + 4, cali_v9_kind::weight});
}

// A value truncated toward zero to a whole number, modulo `modulus`; 0 for
// what has no whole number (an infinity, NaN).
std::uint32_t whole_modulo(double value, double modulus) {
    if (!std::isfinite(value)) return 0;
    // fmod keeps the sign of the value, so a negative remainder is lifted by one modulus: -300.7
    // modulo 256 truncates to -300, leaves -44 and gives 212. The folding must come before the
    // cast, because converting a float outside the integer's range is undefined.
    double r = std::fmod(std::trunc(value), modulus);
    if (r < 0) r += modulus;
    return static_cast<std::uint32_t>(r);
}

// Replaces bits 0-1 only: 0xA5 with 0x02 from the other record becomes 0xA6.
void set_nf_cam(cali_buffer dst, std::uint8_t from_flags) {
    dst[cali_off::flags] = static_cast<std::uint8_t>((dst[cali_off::flags] & ~cali_off::nf_cam_mask) |
                                                     (from_flags & cali_off::nf_cam_mask));
}

}  // namespace

// The view borrows the caller's buffer and must not outlive it.
std::span<std::uint8_t> cali_named_values(cali_buffer work) {
    return std::span<std::uint8_t>(work).subspan(cali_v10::named_values, kCaliNamedValuesBytes);
}
std::span<const std::uint8_t> cali_named_values(const_cali_buffer work) {
    return std::span<const std::uint8_t>(work).subspan(cali_v10::named_values, kCaliNamedValuesBytes);
}

void for_each_cali_v9_field(const std::function<void(const cali_v9_field&)>& visit) {
    using namespace cali_v9;
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned p = 0; p < 2; ++p)
            for (unsigned q = 0; q < 6; ++q) {
                // The slot sets the offset and the table sets the number in the name: camera 1,
                // polynomial 0, slot 0 is cam1_poly0_coe04 at byte 60.
                const std::string name =
                    format_name("cam%u_poly%u", c, p) + format_name("_coe%02u", coefficient_of_slot[q], 0);
                visit({name, poly + 48 * c + 24 * p + 4 * q, cali_v9_kind::real});
            }
    // Positions exist for four cameras; the thresholds and selections that follow have three.
    for (unsigned c = 0; c < 4; ++c) {
        visit({format_name("cam%u_pos_x", c, 0), positions + 8 * c, cali_v9_kind::real});
        visit({format_name("cam%u_pos_y", c, 0), positions + 8 * c + 4, cali_v9_kind::real});
    }
    for (unsigned c = 0; c < 3; ++c)
        visit({format_name("cam%u_thr", c, 0), thresholds + 4 * c, cali_v9_kind::real});
    for (unsigned c = 0; c < 3; ++c)
        visit({format_name("cam%u_poly_sel", c, 0), poly_sel + c, cali_v9_kind::select});
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned n = 0; n < jig_point_count; ++n)
            visit_points(visit, format_name("jig_cam%u_pt%02u", c, n), jig_points + 112 * c + 8 * n);
    for (unsigned s = 0; s < 2; ++s)
        for (unsigned n = 0; n < cali_point_count; ++n)
            visit_points(visit, format_name("jig_cam01_%u_cali_pt%02u", s, n), cam01_points + 88 * s + 8 * n);
    // These sets are named 1 and 2 but stored from 0, hence s - 1. Set 2, point 10 starts at 1547
    // and its weight ends at 1554, the last byte of a version 9 record.
    for (unsigned s = 1; s < 3; ++s)
        for (unsigned n = 0; n < cali_point_count; ++n)
            visit_points(visit, format_name("jig_cam12_%u_cali_pt%02u", s, n),
                         cam12_points + 88 * (s - 1) + 8 * n);
}

// cali_info_to_work has a switch of its own over the same versions, so the two must change
// together.
std::uint8_t cali_work_version(std::uint8_t record_version) {
    switch (record_version) {
        case 5:
        case 6:
            return 6;
        case 9:
        case 10:
            return 10;
        default:
            return 0;
    }
}

bool cali_info_to_work(cali_buffer work, const_cali_buffer rec) {
    // The conversions below write only part of the buffer and rely on the rest being zero. `work`
    // must not overlap `rec`, which this would erase.
    std::fill(work.begin(), work.end(), std::uint8_t{0});
    switch (rec[cali_off::version]) {
        case 5:
            cali_v5_to_v6(work, rec);
            return true;
        case 6:
            std::copy(rec.begin(), rec.end(), work.begin());
            return true;
        case 9:
            cali_v9_to_v10(work, rec);
            return true;
        case 10:
            std::copy(rec.begin(), rec.end(), work.begin());
            // Takes no buffer: the marks are kept outside `work` and outlast this call.
            cali_param_mark_defined_used();
            return true;
        default:
            return false;
    }
}

bool cali_info_from_work(cali_buffer rec, const_cali_buffer work) {
    // Version 5 has no case, so a version 5 record cannot be written back from its working form.
    switch (rec[cali_off::version]) {
        case 6:
        case 10:
            std::copy(work.begin(), work.end(), rec.begin());
            return true;
        case 9:
            cali_v10_to_v9(rec, work);
            return true;
        default:
            return false;
    }
}

void cali_v5_to_v6(cali_buffer dst, const_cali_buffer src) {
    codec::put_u16le(dst, cali_off::length, cali_v6::size);
    dst[cali_off::version] = 6;
    // Starts behind the head, which was set above for version 6; byte 3 stays zero. The diagonal
    // ones of the matrix land at 1840, 1856 and 1872.
    std::copy(src.begin() + 4, src.begin() + cali_v6::v5_end, dst.begin() + 4);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            put_f32le(dst, cali_v6::matrix + 12 * r + 4 * c, r == c ? 1.0f : 0.0f);
}

void cali_v9_to_v10(cali_buffer dst, const_cali_buffer src) {
    codec::put_u16le(dst, cali_off::length, cali_v10::size);
    dst[cali_off::version] = 10;
    // Bits 2-7 are dropped here; on the way back they come from the module's own record.
    dst[cali_off::flags] = src[cali_off::flags] & cali_off::nf_cam_mask;
    std::copy(src.begin() + cali_v10::shared_begin, src.begin() + cali_v10::shared_end,
              dst.begin() + cali_v10::shared_begin);
    const auto values = cali_named_values(dst);
    for_each_cali_v9_field([&](const cali_v9_field& f) {
        float value = 0;
        switch (f.kind) {
            case cali_v9_kind::real:
            case cali_v9_kind::weight:
                value = get_f32le(src, f.offset);
                break;
            case cali_v9_kind::select:
                value = static_cast<float>(codec::get_u8(src, f.offset));
                break;
            case cali_v9_kind::position:
                // A float holds every 16-bit whole number exactly, so positions lose nothing here.
                value = static_cast<float>(codec::get_u16le(src, f.offset));
                break;
        }
        cali_param_store(values, f.name, value);
    });
}

void cali_v10_to_v9(cali_buffer dst, const_cali_buffer work) {
    codec::put_u16le(dst, cali_off::length, cali_v9::size);
    dst[cali_off::version] = 9;
    set_nf_cam(dst, work[cali_off::flags]);
    // Covers bytes 347 to 866. Bytes 4 to 11 and 156 to 299 are not touched by this function, so
    // `dst` must come in holding the module's record.
    std::copy(work.begin() + cali_v10::shared_begin, work.begin() + cali_v10::shared_end,
              dst.begin() + cali_v10::shared_begin);
    // The name table defines none of these names, so the working record has no
    // source for them: the module's values stay, rather than zeros in their place.
    const auto values = cali_named_values(work);
    for_each_cali_v9_field([&](const cali_v9_field& f) {
        if (cali_param_find(f.name) < 0) return;
        const float value = cali_param_fetch(values, f.name);
        switch (f.kind) {
            case cali_v9_kind::real:
                put_f32le(dst, f.offset, value);
                break;
            case cali_v9_kind::select:
                // The fraction is cut and the rest wraps: 258.9 is stored as 2.
                codec::put_u8(dst, f.offset, static_cast<std::uint8_t>(whole_modulo(value, 256.0)));
                break;
            case cali_v9_kind::position:
                codec::put_u16le(dst, f.offset, static_cast<std::uint16_t>(whole_modulo(value, 65536.0)));
                break;
            case cali_v9_kind::weight:
                // A weight stays a float but loses its fraction: 3.7 is stored as 3.0.
                put_f32le(dst, f.offset, static_cast<float>(whole_modulo(value, 65536.0)));
                break;
        }
    });
}

}  // namespace kiv
