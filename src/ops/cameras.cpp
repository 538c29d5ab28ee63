/*
 * Switches the cameras' power state through register writes and captures the left and right raw
 * images. Every operation opens the first known module, works through its cameras in order and
 * stops at the first failed exchange, leaving in place what was done before. Suspend and resume
 * take the number of cameras from the module's product id, while the capture uses a fixed table of
 * two steps.
 */
#include "ops/cameras.hpp"

#include <memory>
#include <string>

#include "hid/module_catalogue.hpp"
#include "kivlib/diag.hpp"
#include "log/log.hpp"
#include "ops/operation.hpp"

namespace kiv::ops {

namespace {

std::string camera_failure(std::uint32_t camera) {
    return "Camera " + std::to_string(camera) + " did not take its register write.";
}

// Captures one camera into `image`; false when the capture failed.
bool capture(kiv_handle handle, Camera camera, CameraImage& image) {
    // The raw buffer lives on the heap for the length of the call. The destination's size sets how
    // many pixels are unpacked, and `image` stays untouched when the exchange fails.
    auto raw = std::make_unique<kiv_raw_image>();
    if (!kiv_get_raw_image(handle, static_cast<std::uint32_t>(camera), raw.get())) return false;
    unpack_raw_pixels(image, raw->data(), image.size());
    return true;
}

}  // namespace

Outcome suspend_cameras(Session& session, std::string_view reported_by) {
    // A copy is needed because %s wants a terminated string, which a string_view does not promise.
    const std::string reporter(reported_by.empty() ? "suspend_cameras" : reported_by);
    Operation op(session);
    Outcome outcome;
    if (!op.open_first_known(outcome, "Fail to enter Suspend mode.\r\n")) return outcome;
    const kiv_handle handle = op.module().handle();
    const std::uint32_t cameras = camera_count(op.module().id().pid);
    // Each camera gets both of its writes before the next one is addressed. With two cameras and a
    // failure on camera 1, camera 0 has already taken its suspend values and is not woken again
    // here.
    for (std::uint32_t c = 0; c < cameras; ++c) {
        if (!kiv_set_reg(handle, c, cam_reg::selector, cam_reg::power, cam_reg::suspend_first)) {
            log_printf("Fail to set cam[%d] reg. @ %s()\r\n", static_cast<int>(c), reporter.c_str());
            op.fail(outcome, op.exchange_failure(), camera_failure(c), "Fail to enter Suspend mode.\r\n");
            return outcome;
        }
        // The second value goes to the same register as the first, so the order of the two writes
        // matters and they can't be merged into one.
        if (!kiv_set_reg(handle, c, cam_reg::selector, cam_reg::power, cam_reg::suspend_second)) {
            log_printf("Fail to set cam[%d] reg.\r\n", static_cast<int>(c));
            op.fail(outcome, op.exchange_failure(), camera_failure(c), "Fail to enter Suspend mode.\r\n");
            return outcome;
        }
    }
    op.succeed(outcome, "Enter Suspend mode.\r\n");
    return outcome;
}

Outcome resume_cameras(Session& session) {
    Operation op(session);
    Outcome outcome;
    if (!op.open_first_known(outcome, "Fail to leave Suspend mode.")) return outcome;
    const kiv_handle handle = op.module().handle();
    const std::uint32_t cameras = camera_count(op.module().id().pid);
    // Waking takes a single write per camera, unlike the pair used to suspend. A failure ends the
    // loop, so cameras with higher numbers are not addressed.
    for (std::uint32_t c = 0; c < cameras; ++c) {
        if (!kiv_set_reg(handle, c, cam_reg::selector, cam_reg::power, cam_reg::wake)) {
            log_printf("Fail to set cam[%d] reg.\r\n", static_cast<int>(c));
            op.fail(outcome, op.exchange_failure(), camera_failure(c), "Fail to leave Suspend mode.\r\n");
            return outcome;
        }
    }
    op.succeed(outcome, "Leave Suspend mode.\r\n");
    return outcome;
}

Result<CameraImages> capture_raw_images(Session& session, const ImageArrived& arrived) {
    Operation op(session);
    Result<CameraImages> r;
    if (!op.open_first_known(r.outcome, "Fail to get cam raw image.\r\n")) return r;
    struct Step {
        Camera camera;
        // Refers straight into the result, so filling a step's image fills the field the caller
        // gets; `r` must therefore exist before the table and outlive it.
        std::optional<CameraImage>& image;
        const char* failed_line;
        const char* failed;
    };
    const Step steps[] = {
        {Camera::left, r.value.left, "Fail to get L-cam raw image.\r\n",
         "The left camera image could not be captured."},
        {Camera::right, r.value.right, "Fail to get R-cam raw image.\r\n",
         "The right camera image could not be captured."},
    };
    for (const Step& step : steps) {
        // A fresh image per round; the result's field is set only after a complete capture. If the
        // left succeeds and the right fails, the caller gets a failed outcome with `left` filled
        // and `right` empty.
        CameraImage image{};
        if (!capture(op.module().handle(), step.camera, image)) {
            op.fail(r.outcome, op.exchange_failure(), step.failed, step.failed_line);
            return r;
        }
        step.image = image;
        // Runs before the next capture starts, so a caller can show the left image while the right
        // is still to come, and a slow callback delays that capture. An image announced here can
        // still belong to an operation that fails later.
        if (arrived) arrived(step.camera, *step.image);
    }
    op.succeed(r.outcome, "Get raw image done.\r\n");
    return r;
}

}  // namespace kiv::ops
