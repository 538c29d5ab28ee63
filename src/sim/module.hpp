#pragma once
// One simulated module as its firmware sees itself: the persistent state
// (module_state.hpp) plus what only lives while it runs (bus presence, the
// last device-control answer, a pending reset).
//
// The host reaches it only through set_report and get_report, called by the
// HID backend with whole reports. Each report has its own handler in its own
// source file (report_<name>.cpp); module_dispatch.cpp maps identifiers to
// handlers. To add a report: declare its handlers below, write the file, add
// one line per direction to the dispatch.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "sim/diag_session.hpp"
#include "sim/module_state.hpp"
#include "sim/trace.hpp"

namespace kiv::sim {

class SimModule {
public:
    // short_answer: a get answered with fewer bytes than asked (answered_length()).
    // answer_lost: the module took the set, but left the bus before its answer reached the host.
    enum class Outcome { ok, rejected, not_connected, short_answer, answer_lost };

    explicit SimModule(ModuleState state);

    ModuleState& state() { return s_; }
    const ModuleState& state() const { return s_; }
    FwMode mode() const { return s_.mode; }
    UsbId listed_id() const { return s_.listed_id; }

    // The 68-byte firmware header, which lives at the start of the device information area.
    std::span<std::uint8_t> header();
    std::span<const std::uint8_t> header() const;
    // Bit 0 of the header's mode byte: the mode the module starts in at its next restart.
    bool header_says_update() const;

    // Whether the module is listed now; a module off the bus comes back in update_bus.
    bool on_bus() const { return on_bus_; }
    // Bumps whenever the module leaves the bus: handles opened before are dead.
    std::uint64_t epoch() const { return epoch_; }

    // One feature report from the host, identifier in byte 0, the whole report.
    Outcome set_report(std::span<const std::uint8_t> report);
    // The module's answer to a get of the report named in byte 0; fills all of
    // `report`, or only its first answered_length() bytes (short_answer).
    Outcome get_report(std::span<std::uint8_t> report);
    // How many bytes the last get delivered.
    std::size_t answered_length() const { return answered_length_; }
    // Carries out what the last exchange set in motion (a reset), after the
    // backend has traced the exchange itself.
    void finish_exchange();
    // Brings the module back on the bus once its off-bus time has passed on the clock.
    void update_bus(std::uint64_t now_ms);

    // Where bus events go, and the module's index in them.
    void attach_trace(Trace* trace, std::size_t index);
    std::size_t index() const { return index_; }

    // The camera image stream and test state, for tests to look at afterwards.
    const DiagSession& diag_session() const { return diag_; }

    // Held while the module works on an exchange, and while the bus looks at
    // or changes its presence: modules on one bus work at the same time.
    std::mutex& busy() const { return busy_; }

private:
    bool rejects(std::uint8_t report, bool set) const;
    // The exchange's reply to the firmware: a write restarts the busy counter.
    void note_write();
    // Asks for a restart once the current exchange is answered.
    void request_reset() { reset_pending_ = true; }
    void reset(std::uint64_t now_ms);
    // The firmware starts again: mode from the header, volatile state cleared.
    void restart();
    FwMode mode_after_restart() const;
    void trace_event(TraceKind kind, std::uint64_t time_ms);

    // Report dispatch (module_dispatch.cpp): false for a report or direction
    // the firmware does not serve.
    bool dispatch_set(std::span<const std::uint8_t> report);
    bool dispatch_get(std::span<std::uint8_t> report);

    // Report 3: the firmware header with status (get) and request (set) flags.
    bool set_fw_hdr(std::span<const std::uint8_t> report);
    bool get_fw_hdr(std::span<std::uint8_t> report);
    // Report 10: device-control command word and its answer.
    bool set_dev_ctrl(std::span<const std::uint8_t> report);
    bool get_dev_ctrl(std::span<std::uint8_t> report);
    // Report 5: a camera register write.
    bool set_camera_reg(std::span<const std::uint8_t> report);
    // Report 6: the raw camera image, started, streamed in chunks, stopped.
    bool set_camera_image(std::span<const std::uint8_t> report);
    bool get_camera_image(std::span<std::uint8_t> report);
    // Report 7: a built-in test and its result.
    bool set_test_cmd(std::span<const std::uint8_t> report);
    bool get_test_cmd(std::span<std::uint8_t> report);
    // Report 8: the version-string region.
    bool get_version_string(std::span<std::uint8_t> report);
    // Report 9: one chunk of the model configuration record (report_model_config.cpp).
    bool get_model_config(std::span<std::uint8_t> report);
    // Report 11: a chunk of the device information area (report_dev_info.cpp).
    bool set_dev_info(std::span<const std::uint8_t> report);
    // Report 4 while the update code runs: a chunk of normal code (report_code.cpp).
    bool set_code_chunk(std::span<const std::uint8_t> report);
    // Report 4 while the normal firmware runs: a calibration read request or
    // a chunk of the calibration record (set), a chunk of the read (get)
    // (report_calibration.cpp).
    bool set_calibration(std::span<const std::uint8_t> report);
    bool get_calibration(std::span<std::uint8_t> report);
    // Report 32 while the flash builder runs: raw flash bytes (report_flash_code.cpp).
    bool set_flash_chunk(std::span<const std::uint8_t> report);
    // Report 33: the flash builder's requests and its range check (report_update_hdr.cpp).
    bool set_update_hdr(std::span<const std::uint8_t> report);
    bool get_update_hdr(std::span<std::uint8_t> report);
    // The boot loader at a restart: which code starts (firmware_generation.cpp).
    FwMode boot();
    // The installed normal code is the flash builder (flash_builder_code.cpp).
    bool normal_code_is_flash_builder() const;
    // Counts an exchange of `report`; true when it is the one the module drops
    // off the bus at, unanswered (bus_drop.cpp). A drop after the answer is
    // set in motion and false returned.
    bool drops_off_bus_at(std::uint8_t report);
    // Counts an answered get of `report`; the bytes of its `full` length that
    // reach the host (fewer at the get the short-read fault strikes; short_read.cpp).
    std::size_t delivered_length(std::uint8_t report, std::size_t full);

    // The firmware's own checks behind request bits 2, 4 and 5 of report 3
    // (region_checks.cpp).
    bool check_code_region() const;
    bool check_version_string_region() const;
    bool check_model_config_region() const;
    bool check_calibration_region() const;
    // After a passing check of the model configuration: a version 0x102
    // record that arrived in its 3582-byte transmitted form is kept in the
    // form report 9 answers (model_config_commit.cpp).
    void keep_model_config_as_stored();
    // Where the calibration area starts in flash: the header's calibration address.
    std::size_t calibration_area_at() const;

    ModuleState s_;
    Trace* trace_ = nullptr;
    std::size_t index_ = kNoModule;

    mutable std::mutex busy_;
    bool on_bus_ = true;
    std::uint64_t back_at_ms_ = 0;
    std::uint64_t epoch_ = 0;
    bool reset_pending_ = false;
    bool leave_for_good_ = false;  // the pending restart is a drop the module does not come back from
    std::size_t answered_length_ = 0;

    // Device control (report 10): the answer to the last command.
    std::uint32_t dev_ctrl_answer_ = 0;
    // A model-configuration read was begun (command 8); report 9 reads follow.
    bool model_config_read_begun_ = false;
    std::size_t model_config_read_offset_ = 0;
    // The camera image being streamed and the last test result (reports 6 and 7).
    DiagSession diag_;
    bool model_config_repeat_served_ = false;  // the repeat fault has struck in this read
    // The record at 0x8000 as it was when a device-information write began
    // rewriting it (report 11 at 0x8000), until the next check of the record
    // (kept while the program runs, not in a saved state).
    std::vector<std::uint8_t> model_config_before_write_;
    // A calibration read was requested (report 4, read direction); its next offset and data report.
    bool calibration_read_begun_ = false;
    std::size_t calibration_read_offset_ = 0;
    std::uint32_t calibration_read_chunk_ = 0;

    // The flash builder's range check (report 33), fed by the report-32 writes after it.
    struct RangeCheck {
        bool requested = false;
        std::size_t start = 0;
        std::size_t length = 0;
        std::uint32_t expected = 0;
        std::uint32_t crc = 0;
    };
    RangeCheck range_check_;
    // The flash builder was asked to start the update code at the next restart.
    bool start_update_code_once_ = false;
};

}  // namespace kiv::sim
