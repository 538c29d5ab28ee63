#include "console/camera_image_command.hpp"

#include <array>
#include <memory>

#include "console/form1.hpp"
#include "console/module_open.hpp"
#include "console/outcome.hpp"
#include "hid/transport.hpp"
#include "kivlib/raw_image.hpp"
#include "log/log.hpp"

namespace kiv::console {

static_assert(kCamPixels == kCamImagePixels);

namespace {

// Captures one camera and draws it; false when the capture failed.
bool capture_and_draw(UiPort& ui, kiv_handle handle, std::uint32_t camera, std::string_view control) {
    auto image = std::make_unique<kiv_raw_image>();
    if (!kiv_get_raw_image(handle, camera, image.get())) return false;
    std::array<std::uint8_t, kCamPixels> grey{};
    unpack_raw_pixels(grey, image->data(), kCamPixels);
    ui.draw_cam_image(control, grey);
    return true;
}

}  // namespace

bool get_raw_image_command(UiPort& ui) {
    kiv_dev_id id;
    kiv_handle handle = open_module_or_fail(ui, "Fail to get cam raw image.\r\n", &id);
    if (handle == kInvalidHandle) return false;
    if (!capture_and_draw(ui, handle, 0, "img_cam_l")) {
        write_outcome(ui, "Fail to get L-cam raw image.\r\n");
        log_clear();
        kiv_close_dev(handle);
        return false;
    }
    if (!capture_and_draw(ui, handle, 1, "img_cam_r")) {
        write_outcome(ui, "Fail to get R-cam raw image.\r\n");
        log_clear();
        kiv_close_dev(handle);
        return false;
    }
    write_outcome(ui, "Get raw image done.\r\n");
    kiv_close_dev(handle);
    return true;
}

void Form1::btn_get_raw_imgClick() { get_raw_image_command(ui()); }

// The window paints the 640 x 8 grey levels (v as red = green = blue = v) and
// stretches them over its 640 x 24 image control.
void Form1::DrawCamImage(std::string_view image_control, GreyImage grey) {
    ui().draw_cam_image(image_control, grey);
}

}  // namespace kiv::console
