/*
 * Both records are brought to their working form and listed as the fields of the file form, and
 * the two lists are paired by position. Two sweeps then pick up what the field lists do not show:
 * register entries that change without a changed setting, and single bytes outside the fields. A
 * map of the bytes the fields lie on links the first pass to the last, so that a byte belonging to
 * a field is not listed again by its number.
 */
#include "config/cali_diff.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>

#include "codec/bytes.hpp"
#include "config/cali_ini.hpp"
#include "config/cali_regs.hpp"
#include "config/cali_txt.hpp"
#include "config/sensor_dsp.hpp"

namespace kiv {

namespace {

namespace L = cali_v10;

std::string byte_text(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(b));
    return text;
}

std::span<const std::uint8_t> reg_list(const kiv_cali_info& work) {
    return std::span<const std::uint8_t>(work).subspan(L::reg_list, kCaliRegListBytes);
}

// The INI form's register entries that change without a changed setting of
// their camera saying so: entries of other cameras, kinds or registers, bits
// outside a mask.
void unexplained_register_changes(const kiv_cali_info& before, const kiv_cali_info& after,
                                  std::vector<cali_change>& out) {
    cali_cams_settings a;
    cali_cams_settings b;
    cali_regs_parse(a, reg_list(before));
    cali_regs_parse(b, reg_list(after));
    // The bit number is the setting's index, so the word can be tested against the mask
    // cali_reg_entry_settings gives: if only setting 2 of camera 1 differs, changed[1] is 0x04.
    std::array<unsigned, 3> changed{};  // per camera, bit s: setting s differs
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t s = 0; s < kCaliCamSettings; ++s)
            if (!(a[c][s] == b[c][s])) changed[c] |= 1u << s;
    // The camera test must stay first, since it guards the index into `changed`.
    const auto explained = [&](const sensor_reg_entry& e) {
        return e.camera() < 3 && (cali_reg_entry_settings(e) & changed[e.camera()]) != 0;
    };
    for (std::size_t m = 0; m < L::reg_entries; ++m) {
        const std::size_t at = L::reg_list + kSensorRegEntrySize * m;
        const sensor_reg_entry x = sensor_reg_entry::read(before, at);
        const sensor_reg_entry y = sensor_reg_entry::read(after, at);
        // One explained side is enough: an entry that gives way to one of a changed setting
        // already shows through that setting.
        if (x == y || explained(x) || explained(y)) continue;
        out.push_back({"register[" + std::to_string(m) + "]", cali_reg_entry_text(before, at),
                       cali_reg_entry_text(after, at)});
    }
}

}  // namespace

std::vector<cali_change> cali_diff(const_cali_buffer held, const_cali_buffer written) {
    std::vector<cali_change> out;
    auto before = std::make_unique<kiv_cali_info>();
    auto after = std::make_unique<kiv_cali_info>();
    if (!cali_info_to_work(*before, held) || !cali_info_to_work(*after, written)) return out;
    const bool text = (*before)[cali_off::version] == 6;
    const std::vector<cali_field> a = text ? cali_txt_fields(*before) : cali_ini_fields(*before);
    const std::vector<cali_field> b = text ? cali_txt_fields(*after) : cali_ini_fields(*after);
    // One flag for each byte of the working record. A field is marked whether or not its text
    // differs, which keeps the byte sweep out of it.
    std::vector<bool> covered(kCaliInfoSize, false);
    // Pairing by index relies on the field function listing both records in the same order; the
    // name is taken from `held`'s list.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(a[i].offset), a[i].size, true);
        if (a[i].value != b[i].value) out.push_back({a[i].name, a[i].value, b[i].value});
    }
    if (!text) unexplained_register_changes(*before, *after, out);
    // A working record's offsets are the record's own for versions 6 and 10,
    // and for the bytes version 9 shares with version 10.
    const std::size_t length = std::min<std::size_t>(codec::get_u16le(held, cali_off::length), kCaliInfoSize);
    // The limit is the length word of `held`, capped at the buffer's 8192 bytes because 16 bits
    // can say up to 65535. With a length of 1876 the last byte compared is 1875.
    for (std::size_t i = 0; i < length; ++i)
        if (held[i] != written[i] && !covered[i])
            out.push_back({"byte[" + std::to_string(i) + "]", byte_text(held[i]), byte_text(written[i])});
    return out;
}

}  // namespace kiv
