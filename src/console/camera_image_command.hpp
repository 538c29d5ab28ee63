#pragma once
// "Get raw Img": one raw line image from each camera, shown as grey levels in
// img_cam_l (left camera) and img_cam_r (right camera).
#include "console/ui_port.hpp"

namespace kiv::console {

// Finds the first known module, captures the left then the right camera and
// draws each image as soon as it arrived; writes the outcome line. A failed
// capture leaves that camera's image (and the right one, when the left failed)
// as it was. True when both images were drawn.
bool get_raw_image_command(UiPort& ui);

}  // namespace kiv::console
