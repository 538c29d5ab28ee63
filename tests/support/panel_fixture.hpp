#pragma once
// The main window's handlers on virtual time against simulated modules, with
// a recorder for what they do to the windows; for the device panel and camera
// image tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/form1.hpp"
#include "console_recorder_ui.hpp"
#include "log/log.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "sim/module.hpp"
#include "sim/sim_backend.hpp"
#include "sim/simulator.hpp"
#include "sim/trace.hpp"

namespace kiv::test {

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override { log_reset(); }
    void TearDown() override {
        form.reset();
        log_reset();
    }

    // One module of product `product` with the extra scenario keys `module_keys`,
    // and the main window created (memo attached, images black). A second start
    // replaces both.
    void start(const std::string& module_keys = {}, std::uint16_t product = 0x3008) {
        char head[64];
        std::snprintf(head, sizeof head, R"({"product": "0x%04x")", product);
        start_scenario(std::string(R"({"devices": [)") + head +
                       (module_keys.empty() ? "" : ", " + module_keys) + "}]}");
    }
    void start_scenario(const std::string& json) {
        form.reset();
        use_backend.reset();
        std::string error;
        sim = sim::Simulator::from_json(json, &error);
        ASSERT_TRUE(sim) << error << "\n" << json;
        use_backend = std::make_unique<platform::ScopedHidBackend>(sim->backend());
        ui = std::make_unique<RecorderUi>();
        form = std::make_unique<console::Form1>(*ui, console::Form1::Options{.start_timer = false});
        form->FormCreate();
    }

    sim::SimModule& module() { return sim->module(0); }
    std::size_t open_handles() { return dynamic_cast<sim::SimBackend&>(sim->backend()).open_handles(); }
    const std::vector<std::string>& outcomes() { return ui->outcomes(); }
    // Everything in the main memo: logged lines and outcome lines.
    std::string main_text() { return ui->recorder(console::Window::main).text(); }
    bool memo_has(const std::string& text) { return main_text().find(text) != std::string::npos; }

    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    std::unique_ptr<RecorderUi> ui;
    std::unique_ptr<console::Form1> form;
};

}  // namespace kiv::test
