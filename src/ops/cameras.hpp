#pragma once
// The module's cameras: putting them into suspend and waking them (sensor
// register writes), and one raw line image from each.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "kivlib/raw_image.hpp"
#include "ops/outcome.hpp"
#include "ops/session.hpp"

namespace kiv::ops {

// Finds the first known module (or the chosen one) and suspends its cameras
// one after the other (the catalogue's camera count; two register writes
// each). Writes already made stay made when a later one fails. A failed first
// write of a camera is logged as reported from `reported_by` (the caller's own
// name; this operation's when empty). Console lines: "Enter Suspend mode.\r\n",
// "Fail to enter Suspend mode.\r\n" (also when no module is found).
Outcome suspend_cameras(Session& session, std::string_view reported_by = {});
// The same, waking the cameras (one write each). Console lines: "Leave
// Suspend mode.\r\n", "Fail to leave Suspend mode.\r\n"; "Fail to leave
// Suspend mode." (no line break) when no module is found.
Outcome resume_cameras(Session& session);

enum class Camera : std::uint32_t { left = 0, right = 1 };
// One camera image: 8 lines of 640 grey levels, one byte a pixel (each
// pixel's least significant bit dropped), line by line.
using CameraImage = std::array<std::uint8_t, kCamImagePixels>;
struct CameraImages {
    std::optional<CameraImage> left;
    std::optional<CameraImage> right;
};
// Called with each image as soon as it arrived.
using ImageArrived = std::function<void(Camera, const CameraImage&)>;

// Finds the first known module (or the chosen one) and captures the left,
// then the right camera; a failed left capture leaves the right one unasked.
// `value` holds what arrived, also after a failure. Console lines: "Get raw
// image done.\r\n", "Fail to get L-cam raw image.\r\n", "Fail to get R-cam raw
// image.\r\n"; "Fail to get cam raw image.\r\n" when no module is found.
Result<CameraImages> capture_raw_images(Session& session, const ImageArrived& arrived = {});

}  // namespace kiv::ops
