/*
 * Clicks the raw image button on simulated modules and compares the two pictures, the outcome line
 * and the report traffic with what is expected. The left camera is captured first and the right
 * one after it, so a failure on the left leaves both pictures black, while a failure on the right
 * leaves the new left picture standing. The expected pictures are computed from the simulator's
 * own pattern, so the tests carry no image data.
 */
#include "console/camera_image_command.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "panel_fixture.hpp"
#include "sim/camera_pattern.hpp"

namespace kiv {
namespace {

using test::PanelTest;

// What the console shows for camera `camera` of the simulated pattern.
std::vector<std::uint8_t> expected_grey(sim::ImagePattern pattern, std::uint32_t camera) {
    // Filled row by row, so pixel (x, y) sits at y * kCamWidth + x. The shift brings 9-bit values
    // down to a byte: 0x1FF becomes 255.
    std::vector<std::uint8_t> grey;
    for (std::size_t y = 0; y < console::kCamHeight; ++y)
        for (std::size_t x = 0; x < console::kCamWidth; ++x)
            grey.push_back(static_cast<std::uint8_t>(sim::pattern_pixel(pattern, camera, x, y) >> 1));
    return grey;
}

bool all_black(const std::vector<std::uint8_t>& image) {
    // std::all_of is true for an empty range, so without the size check an image that was never
    // filled would pass as black.
    return image.size() == console::kCamPixels &&
           std::all_of(image.begin(), image.end(), [](std::uint8_t v) { return v == 0; });
}

TEST_F(PanelTest, RawImageDrawsBothCameras) {
    start(R"("camera_image": {"pattern": "ramp"})");
    ASSERT_TRUE(form->click("btn_get_raw_img"));
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Get raw image done.\r\n"});
    EXPECT_EQ(ui->images["img_cam_l"], expected_grey(sim::ImagePattern::ramp, 0));
    EXPECT_EQ(ui->images["img_cam_r"], expected_grey(sim::ImagePattern::ramp, 1));
    // The ramp's first line holds 0x001 at x = 1 and 0x1FF at x = 511: the lowest bit is dropped.
    ASSERT_EQ(sim::pattern_pixel(sim::ImagePattern::ramp, 0, 1, 0), 0x001);
    ASSERT_EQ(sim::pattern_pixel(sim::ImagePattern::ramp, 0, 511, 0), 0x1FF);
    EXPECT_EQ(ui->images["img_cam_l"][1], 0);
    EXPECT_EQ(ui->images["img_cam_l"][511], 255);
    EXPECT_EQ(open_handles(), 0u);
    // Each camera: start, enter, seven data reports, leave, stop.
    EXPECT_EQ(sim->trace().gets(6).size(), 14u);
    EXPECT_EQ(sim->trace().sets(6).size(), 8u);
}

TEST_F(PanelTest, RightAfterStartBothImagesAreBlack) {
    start();
    EXPECT_TRUE(all_black(ui->images["img_cam_l"]));
    EXPECT_TRUE(all_black(ui->images["img_cam_r"]));
}

TEST_F(PanelTest, FailedLeftCaptureLeavesBothImagesAlone) {
    start(R"("camera_image": {"bad_checksum": true, "faulty_camera": 0})");
    ASSERT_TRUE(form->click("btn_get_raw_img"));
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Fail to get L-cam raw image.\r\n"});
    EXPECT_TRUE(all_black(ui->images["img_cam_l"]));
    EXPECT_TRUE(all_black(ui->images["img_cam_r"]));
    EXPECT_TRUE(memo_has("Checksum error: AP: ")) << main_text();
    // The right camera was never asked.
    for (const auto& set : sim->trace().sets(6))
        EXPECT_EQ((set.bytes[1] >> 1) & 3, 0) << sim->trace().to_text();
    EXPECT_EQ(log_history(), "");
    EXPECT_EQ(open_handles(), 0u);
}

TEST_F(PanelTest, FailedRightCaptureKeepsTheNewLeftImage) {
    start(R"("camera_image": {"not_ready_answers": 31, "faulty_camera": 1})");
    ASSERT_TRUE(form->click("btn_get_raw_img"));
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Fail to get R-cam raw image.\r\n"});
    // The fault is limited to camera 1, and the scenario names no pattern, so the left picture is
    // the default scene.
    EXPECT_EQ(ui->images["img_cam_l"], expected_grey(sim::ImagePattern::scene, 0));
    EXPECT_TRUE(all_black(ui->images["img_cam_r"]));
    EXPECT_TRUE(memo_has("Wait the image ready timeout.")) << main_text();
    // The module was still taken out of calibration mode and the image stopped.
    EXPECT_FALSE(module().diag_session().calibration_mode);
    EXPECT_FALSE(module().diag_session().image_started);
    EXPECT_EQ(open_handles(), 0u);
}

TEST_F(PanelTest, RawImageWithoutAModule) {
    start_scenario(R"({"devices": []})");
    ASSERT_TRUE(form->click("btn_get_raw_img"));
    // With no module there is no capture to blame, so the line names neither camera.
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Fail to get cam raw image.\r\n"});
    EXPECT_EQ(log_history(), "");
}

}  // namespace
}  // namespace kiv
