#include "config/cali_regs.hpp"

#include <algorithm>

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
    settings = {};
    for (std::size_t i = 0; i < kCaliRegListBytes / kSensorRegEntrySize; ++i) {
        const sensor_reg_entry e = sensor_reg_entry::read(list, i * kSensorRegEntrySize);
        if (e.camera() >= settings.size()) continue;
        cali_cam_settings& cam = settings[e.camera()];
        const std::uint8_t enable = e.enabled() ? 1 : 0;
        const std::uint32_t v = e.value & e.mask;
        if (e.kind() == kKindBoundary) {
            switch (e.reg) {
                case kBoundLLow:
                    cam[S::bound_l].enable = enable;
                    cam[S::bound_l].value |= v;
                    break;
                case kBoundLHigh:
                    cam[S::bound_l].enable = enable;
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
                    cam[S::cgh] = {enable, v & 0x03};
                    cam[S::ggh] = {enable, (v & 0x0C) >> 2};
                    break;
                default:
                    break;
            }
        }
    }
}

void cali_regs_build(std::span<std::uint8_t> list, const cali_cams_settings& settings) {
    std::fill(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), kCaliRegListBytes)),
              std::uint8_t{0});
    std::size_t at = 0;
    for (unsigned camera = 0; camera < settings.size(); ++camera) {
        const cali_cam_settings& cam = settings[camera];
        auto add = [&](const switch_item& from, unsigned kind, std::uint8_t reg, std::uint32_t value,
                       std::uint8_t mask) {
            sensor_reg_entry e;
            e.flags = sensor_reg_entry::flags_of(from.enable != 0, camera, kind);
            e.reg = reg;
            e.value = static_cast<std::uint8_t>(value);
            e.mask = mask;
            e.write(list, at);
            at += kSensorRegEntrySize;
        };
        add(cam[S::bound_l], kKindBoundary, kBoundLLow, cam[S::bound_l].value, 0xFF);
        add(cam[S::bound_l], kKindBoundary, kBoundLHigh, cam[S::bound_l].value >> 8, 0x03);
        add(cam[S::bound_r], kKindBoundary, kBoundRLow, cam[S::bound_r].value, 0xFF);
        add(cam[S::bound_r], kKindBoundary, kBoundRHigh, cam[S::bound_r].value >> 8, 0x03);
        add(cam[S::front_gain], kKindGain, kFrontGain, cam[S::front_gain].value, 0x0F);
        add(cam[S::global_gain], kKindGain, kGlobalGain, cam[S::global_gain].value, 0x1F);
        add(cam[S::color_gain], kKindGain, kColorGain, cam[S::color_gain].value, 0x1F);
        const switch_item high{static_cast<std::uint8_t>(cam[S::cgh].enable || cam[S::ggh].enable ? 1 : 0), 0};
        add(high, kKindGain, kHighGains, (cam[S::cgh].value & 0x03) | ((cam[S::ggh].value << 2) & 0x0C), 0x0F);
    }
}

}  // namespace kiv
