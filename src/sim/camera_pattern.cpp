#include "sim/camera_pattern.hpp"

#include <algorithm>
#include <cstdlib>

#include "codec/bytes.hpp"

namespace kiv::sim {

namespace {

// Where each camera sees the two fingers on the screen (pixel columns).
constexpr std::size_t kShadows[2][2] = {{190, 455}, {250, 520}};

// Brightness of the lit bar: dark ends, a bright middle, a ripple per line.
int scene_pixel(std::uint32_t camera, std::size_t x, std::size_t y) {
    const int xi = static_cast<int>(x);
    const int from_centre = std::abs(xi - 320);
    int v = 470 - from_centre * from_centre / 260;     // 470 in the middle, ~76 at the ends
    v += static_cast<int>((x * 7 + y * 13) % 17) - 8;  // sensor grain
    v -= static_cast<int>(y) * 6;                      // the lower lines see a little less light
    for (std::size_t s : kShadows[camera & 1]) {
        const int d = std::abs(xi - static_cast<int>(s));
        if (d < 14) v = 24 + d * 3;  // a finger blocks the light
    }
    if (x % 80 == 0) v = 511;  // reflector joints: bright ticks every 80 pixels
    return std::clamp(v, 1, 511);
}

}  // namespace

std::uint16_t pattern_pixel(ImagePattern pattern, std::uint32_t camera, std::size_t x, std::size_t y) {
    if (pattern == ImagePattern::ramp)
        return static_cast<std::uint16_t>((x + 64 * y + 32 * (camera & 1)) % 512);
    return static_cast<std::uint16_t>(scene_pixel(camera, x, y));
}

std::array<std::uint8_t, cam_image::size> camera_image(const CameraImageSettings& settings,
                                                       std::uint32_t camera) {
    std::array<std::uint8_t, cam_image::size> out{};
    for (std::size_t y = 0; y < cam_image::height; ++y)
        for (std::size_t x = 0; x < cam_image::width; ++x) {
            const std::size_t k = y * cam_image::width + x;
            const std::uint16_t v = pattern_pixel(settings.pattern, camera, x, y);
            for (unsigned b = 0; b < 9; ++b)
                if (v & (1u << b)) out[(9 * k + b) / 8] |= static_cast<std::uint8_t>(1u << ((9 * k + b) % 8));
        }
    // The bytes after the pixels carry nothing, but they are sent and summed.
    for (std::size_t i = cam_image::width * cam_image::height * 9 / 8; i < cam_image::data_size; ++i)
        out[i] = static_cast<std::uint8_t>(i);
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < cam_image::data_size; ++i) sum = static_cast<std::uint16_t>(sum + out[i]);
    if (settings.bad_checksum && settings.faults_hit(camera)) sum = static_cast<std::uint16_t>(sum + 1);
    codec::put_u16le(out, cam_image::data_size, sum);
    return out;
}

}  // namespace kiv::sim
