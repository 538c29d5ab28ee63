/*
 * Converts between the register entries of a calibration record and seven switch settings per
 * camera. Parsing walks the list and gathers settings; building writes a fresh list from them;
 * updating parses the list first, compares, and rewrites only the entries whose settings differ.
 * Building, updating and cali_reg_entry_settings share the table kEntries, and parsing must agree
 * with it on kinds, registers and bit positions, or a written setting would not read back.
 */
#include "config/cali_regs.hpp"

#include <algorithm>
#include <array>

#include "config/sensor_dsp.hpp"

namespace kiv {

namespace {

constexpr unsigned kKindBoundary = 0;
constexpr unsigned kKindGain = 2;

// The boundary registers: low 8 bits and bits 8 and 9 of each boundary.
constexpr std::uint8_t kBoundLLow = 7, kBoundLHigh = 8, kBoundRLow = 9, kBoundRHigh = 10;
// The gain registers.
constexpr std::uint8_t kFrontGain = 0x44, kGlobalGain = 0x45, kColorGain = 0x46, kHighGains = 0x48;

using S = cali_cam_settings;

}  // namespace

void cali_regs_parse(cali_cams_settings& settings, std::span<const std::uint8_t> list) {
    // Clearing comes first because the boundary cases below OR their bits into the value.
    settings = {};
    for (std::size_t i = 0; i < kCaliRegListBytes / kSensorRegEntrySize; ++i) {
        const sensor_reg_entry e = sensor_reg_entry::read(list, i * kSensorRegEntrySize);
        if (e.camera() >= settings.size()) continue;
        cali_cam_settings& cam = settings[e.camera()];
        const std::uint8_t enable = e.enabled() ? 1 : 0;
        // Value bits outside the entry's own mask do not count.
        const std::uint32_t v = e.value & e.mask;
        if (e.kind() == kKindBoundary) {
            switch (e.reg) {
                case kBoundLLow:
                    cam[S::bound_l].enable = enable;
                    cam[S::bound_l].value |= v;
                    break;
                case kBoundLHigh:
                    cam[S::bound_l].enable = enable;
                    // The high register adds bits 8 and 9: low 0x2C and high 1 give 0x2C + 256 =
                    // 300. The order of the two entries does not matter for the value, while
                    // enable comes from whichever is read last.
                    cam[S::bound_l].value |= v << 8;
                    break;
                case kBoundRLow:
                    cam[S::bound_r].enable = enable;
                    cam[S::bound_r].value |= v;
                    break;
                case kBoundRHigh:
                    cam[S::bound_r].enable = enable;
                    cam[S::bound_r].value |= v << 8;
                    break;
                default:
                    break;
            }
        } else if (e.kind() == kKindGain) {
            switch (e.reg) {
                case kFrontGain:
                    cam[S::front_gain] = {enable, v};
                    break;
                case kGlobalGain:
                    cam[S::global_gain] = {enable, v};
                    break;
                case kColorGain:
                    cam[S::color_gain] = {enable, v};
                    break;
                case kHighGains:
                    // One register holds two gains: 0x09 gives cgh = 1 from the low two bits and
                    // ggh = 2 from the next two. Both take the entry's single enable flag.
                    cam[S::cgh] = {enable, v & 0x03};
                    cam[S::ggh] = {enable, (v & 0x0C) >> 2};
                    break;
                default:
                    break;
            }
        }
    }
}

namespace {

// The eight entries cali_regs_build writes for one camera, and the settings each carries.
struct EntryOfSettings {
    unsigned kind;
    std::uint8_t reg;
    std::uint8_t mask;
    unsigned settings;  // bit s: setting s
};
// Row order is the order in which entries are built or added. The masks 0xFF and 0x03 give a
// boundary ten bits, so 0 to 1023.
constexpr EntryOfSettings kEntries[] = {
    {kKindBoundary, kBoundLLow, 0xFF, 1u << S::bound_l},
    {kKindBoundary, kBoundLHigh, 0x03, 1u << S::bound_l},
    {kKindBoundary, kBoundRLow, 0xFF, 1u << S::bound_r},
    {kKindBoundary, kBoundRHigh, 0x03, 1u << S::bound_r},
    {kKindGain, kFrontGain, 0x0F, 1u << S::front_gain},
    {kKindGain, kGlobalGain, 0x1F, 1u << S::global_gain},
    {kKindGain, kColorGain, 0x1F, 1u << S::color_gain},
    {kKindGain, kHighGains, 0x0F, 1u << S::cgh | 1u << S::ggh},
};
constexpr std::size_t kListEntries = kCaliRegListBytes / kSensorRegEntrySize;

sensor_reg_entry built_entry(unsigned camera, const cali_cam_settings& cam, const EntryOfSettings& of) {
    bool enable = false;
    std::uint32_t value = 0;
    // Chooses by register number alone, which works because no number in kEntries occurs under
    // both kinds. A register added there needs its own case, or it would be filled with the high
    // gains.
    switch (of.reg) {
        case kBoundLLow:
            enable = cam[S::bound_l].enable;
            value = cam[S::bound_l].value;
            break;
        case kBoundLHigh:
            enable = cam[S::bound_l].enable;
            value = cam[S::bound_l].value >> 8;
            break;
        case kBoundRLow:
            enable = cam[S::bound_r].enable;
            value = cam[S::bound_r].value;
            break;
        case kBoundRHigh:
            enable = cam[S::bound_r].enable;
            value = cam[S::bound_r].value >> 8;
            break;
        case kFrontGain:
            enable = cam[S::front_gain].enable;
            value = cam[S::front_gain].value;
            break;
        case kGlobalGain:
            enable = cam[S::global_gain].enable;
            value = cam[S::global_gain].value;
            break;
        case kColorGain:
            enable = cam[S::color_gain].enable;
            value = cam[S::color_gain].value;
            break;
        default:  // the two high-gain bits share one register, enabled when either is
            enable = cam[S::cgh].enable || cam[S::ggh].enable;
            value = (cam[S::cgh].value & 0x03) | ((cam[S::ggh].value << 2) & 0x0C);
            break;
    }
    sensor_reg_entry e;
    e.flags = sensor_reg_entry::flags_of(enable, camera, of.kind);
    e.reg = of.reg;
    // Keeps the low byte, which is how a boundary of 300 leaves 0x2C for its low register while
    // the shifted value 1 goes to the high one.
    e.value = static_cast<std::uint8_t>(value);
    e.mask = of.mask;
    return e;
}

}  // namespace

unsigned cali_reg_entry_settings(const sensor_reg_entry& e) {
    // Matches the three cameras of cali_cams_settings, so entries of other cameras carry no
    // setting.
    if (e.camera() >= 3) return 0;
    for (const EntryOfSettings& of : kEntries)
        if (e.kind() == of.kind && e.reg == of.reg) return of.settings;
    return 0;
}

void cali_regs_build(std::span<std::uint8_t> list, const cali_cams_settings& settings) {
    // Clears the list first, so that entries behind the 24 written below hold nothing from before.
    std::fill(list.begin(),
              list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), kCaliRegListBytes)),
              std::uint8_t{0});
    std::size_t at = 0;
    for (unsigned camera = 0; camera < settings.size(); ++camera)
        for (const EntryOfSettings& of : kEntries) {
            built_entry(camera, settings[camera], of).write(list, at);
            at += kSensorRegEntrySize;
        }
}

bool cali_regs_update(std::span<std::uint8_t> list, const cali_cams_settings& settings) {
    // Kept as the state before the update, so every comparison below is against the original list,
    // not against entries already rewritten.
    cali_cams_settings held;
    cali_regs_parse(held, list);
    // All changes go to this copy, and the caller's list is replaced only at the end.
    std::array<std::uint8_t, kCaliRegListBytes> out{};
    std::copy_n(list.begin(), std::min(list.size(), kCaliRegListBytes), out.begin());
    // New entries go behind the last entry in use.
    std::size_t free = kListEntries;
    // Walks back over blank entries at the tail only; a blank one between used entries is not
    // reused. With entries 0 to 23 in use, free ends at 24; with the last entry in use it stays at
    // kListEntries, meaning full.
    while (free > 0 && sensor_reg_entry::read(out, (free - 1) * kSensorRegEntrySize) == sensor_reg_entry{})
        --free;
    for (unsigned camera = 0; camera < settings.size(); ++camera)
        for (const EntryOfSettings& of : kEntries) {
            bool changed = false;
            // A change to either high gain rewrites their shared register, and a changed boundary
            // rewrites both its registers. A setting without an entry is held as disabled with
            // value 0, so asking for just that adds nothing.
            for (std::size_t s = 0; s < kCaliCamSettings; ++s)
                if ((of.settings >> s & 1u) && !(settings[camera][s] == held[camera][s])) changed = true;
            if (!changed) continue;
            const sensor_reg_entry wanted = built_entry(camera, settings[camera], of);
            bool found = false;
            // Goes on after a match so that duplicates are rewritten too. A stale low boundary
            // byte 0x2C left beside a new 0x10 would be ORed by cali_regs_parse into 0x3C.
            for (std::size_t i = 0; i < kListEntries; ++i) {
                const sensor_reg_entry e = sensor_reg_entry::read(out, i * kSensorRegEntrySize);
                if (e.camera() != camera || e.kind() != of.kind || e.reg != of.reg) continue;
                wanted.write(out, i * kSensorRegEntrySize);
                found = true;
            }
            if (found) continue;
            // Only a missing entry needs room, so a full list can still be updated in place.
            if (free == kListEntries) return false;
            wanted.write(out, free++ * kSensorRegEntrySize);
        }
    std::copy_n(out.begin(), std::min(list.size(), kCaliRegListBytes), list.begin());
    return true;
}

}  // namespace kiv
