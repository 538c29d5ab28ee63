#pragma once
// What the simulated module's service functions hold only while it runs: the
// camera image being streamed (report 6) and the last test result (report 7).
// A restart clears it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "sim/camera_pattern.hpp"

namespace kiv::sim {

struct DiagSession {
    bool image_started = false;     // start bit received, no stop yet
    bool calibration_mode = false;  // entered, not left yet
    std::uint32_t camera = 0;
    std::size_t next_chunk = 0;                         // the next data report, 0 to 6
    std::uint32_t not_ready_left = 0;                   // "not ready" answers still due before it
    std::array<std::uint8_t, cam_image::size> image{};  // taken when the image started
    std::uint8_t test_result = 0;                       // answer of the last test command
};

}  // namespace kiv::sim
