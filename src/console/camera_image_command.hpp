#pragma once
// "Get raw Img": one raw line image from each camera, shown as grey levels in
// img_cam_l (left camera) and img_cam_r (right camera).
#include "console/ui_port.hpp"
#include "ops/session.hpp"

namespace kiv::console {

// Captures the first known module's left then right camera and draws each
// image as soon as it arrived; writes the outcome line and empties the log
// history after a failure. A failed capture leaves that camera's image (and
// the right one, when the left failed) as it was. True when both images were drawn.
bool get_raw_image_command(UiPort& ui, ops::Session& session = ops::Session::process_wide());

}  // namespace kiv::console
