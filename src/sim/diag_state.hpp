#pragma once
// What the simulated module keeps for its service functions: the camera
// register writes it received (by camera, in order), the I2C path test's
// result, and how its camera images come out (pattern and faults).
#include <cstdint>
#include <optional>
#include <vector>

namespace kiv::sim {

struct CameraRegWrite {
    std::uint8_t camera = 0;  // 0 to 3
    std::uint32_t selector = 0;
    std::uint32_t reg = 0;
    std::uint32_t value = 0;
    friend bool operator==(const CameraRegWrite&, const CameraRegWrite&) = default;
};

// What the cameras see: a lit bar with two touch shadows per camera, or a
// plain ramp whose pixel values are known in advance (tests).
enum class ImagePattern : std::uint8_t { scene, ramp };

struct CameraImageSettings {
    ImagePattern pattern = ImagePattern::scene;
    std::uint32_t not_ready_answers = 0;  // "not ready" answers before every data report
    std::optional<std::uint32_t>
        skip_offset_at_chunk;                    // that data report (0 to 6) carries the next one's offset
    bool bad_checksum = false;                   // the checksum sent is one more than the true sum
    std::optional<std::uint32_t> faulty_camera;  // the faults above hit this camera only (none: every camera)

    bool faults_hit(std::uint32_t camera) const { return !faulty_camera || *faulty_camera == camera; }
    friend bool operator==(const CameraImageSettings&, const CameraImageSettings&) = default;
};

inline constexpr std::uint8_t kI2cTestPassResult = 3;

struct DiagState {
    std::vector<CameraRegWrite> camera_writes;  // accepted writes, in the order received
    std::uint32_t camera_reg_fail_at = 0;       // the N-th register write (from 1) is refused; 0 none
    std::uint32_t camera_reg_writes_received = 0;
    std::uint8_t i2c_test_result = kI2cTestPassResult;
    CameraImageSettings image;

    // The accepted writes to one camera, in order.
    std::vector<CameraRegWrite> writes_to(std::uint8_t camera) const {
        std::vector<CameraRegWrite> out;
        for (const auto& w : camera_writes)
            if (w.camera == camera) out.push_back(w);
        return out;
    }
    friend bool operator==(const DiagState&, const DiagState&) = default;
};

}  // namespace kiv::sim
