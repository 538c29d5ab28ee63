#pragma once
// "Get Cali" and "Set Cali" on the simulated module, run from a scratch folder
// that is the current folder (where the console keeps "cali_info.txt" and its
// backups): the module's record, the file, and what reached the module.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cali_test_support.hpp"
#include "kivtool_program_run.hpp"
#include "panel_fixture.hpp"
#include "platform/stop_request.hpp"

namespace kiv::test {

// The backups folder as the messages name it: "backups/" here, "backups\\" on Windows.
inline const std::string kCaliBackupsShown = (std::filesystem::path("backups") / "").string();

class CaliCommandTest : public PanelTest {
protected:
    using Bytes = std::vector<std::uint8_t>;

    void SetUp() override {
        PanelTest::SetUp();
        previous_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override {
        platform::clear_stop();
        std::filesystem::current_path(previous_dir_);
        PanelTest::TearDown();
    }

    // The module's record as it holds it: `length` bytes of its calibration area.
    Bytes module_record(std::size_t length) { return cali_area_bytes(module().state().flash, length); }
    std::string file_text() { return read_text_file(dir_.path() / "cali_info.txt"); }
    void write_file(const std::string& text) { dir_.write("cali_info.txt", text); }
    // Replaces the first occurrence of `from` in the file.
    void edit_file(const std::string& from, const std::string& to) {
        std::string text = file_text();
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        write_file(text.replace(at, from.size(), to));
    }
    // Reports 4 that carried record bytes to the module (bit 8 set), since the trace was cleared.
    std::size_t record_writes() {
        std::size_t n = 0;
        for (const auto& e : sim->trace().sets(4)) n += (e.bytes[1] & 1) != 0;
        return n;
    }
    // Every feature report exchanged since the trace was cleared.
    std::size_t exchanges() {
        return sim->trace().of_kind(sim::TraceKind::set_feature).size() +
               sim->trace().of_kind(sim::TraceKind::get_feature).size();
    }
    std::vector<std::filesystem::path> backups() {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "backups", ec))
            found.push_back(e.path());
        return found;
    }
    // Get Cali through its button; it must succeed.
    void get() {
        ASSERT_TRUE(form->click("btn_get_cali_info"));
        ASSERT_EQ(outcomes().back(), "Get calibrated data done.\r\n") << main_text();
    }
    // The one message box a Set shows when its file cannot be used: its own
    // text, then on a line of its own why (holding `reason` when given).
    void expect_file_error_box(const std::string& reason = {}) {
        ASSERT_EQ(ui->boxes.size(), 1u);
        const std::string& text = ui->boxes[0].text;
        EXPECT_TRUE(text.starts_with("Please confirm file again\n")) << text;
        EXPECT_GT(text.size(), std::string("Please confirm file again\n").size()) << text;
        EXPECT_EQ(text.find('\n', std::string("Please confirm file again\n").size()), std::string::npos)
            << text;
        if (!reason.empty()) {
            EXPECT_NE(text.find(reason), std::string::npos) << text;
        }
        EXPECT_EQ(ui->boxes[0].caption, "File Error");
        EXPECT_EQ(ui->boxes[0].buttons, console::MessageButtons::ok_cancel);
    }

    const ScratchDir dir_{"cali-panel"};

private:
    std::filesystem::path previous_dir_;
};

}  // namespace kiv::test
