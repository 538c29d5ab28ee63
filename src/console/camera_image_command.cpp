#include "console/camera_image_command.hpp"

#include "console/form1.hpp"
#include "console/outcome.hpp"
#include "ops/cameras.hpp"

namespace kiv::console {

static_assert(kCamPixels == kCamImagePixels);

bool get_raw_image_command(UiPort& ui, ops::Session& session) {
    const auto capture =
        ops::capture_raw_images(session, [&](ops::Camera camera, const ops::CameraImage& grey) {
            ui.draw_cam_image(camera == ops::Camera::left ? "img_cam_l" : "img_cam_r", grey);
        });
    return show_outcome(ui, session, capture.outcome, ClearLog::on_failure);
}

// The window paints the 640 x 8 grey levels (v as red = green = blue = v) and
// stretches them over its 640 x 24 image control.
void Form1::DrawCamImage(std::string_view image_control, GreyImage grey) {
    ui().draw_cam_image(image_control, grey);
}

}  // namespace kiv::console
