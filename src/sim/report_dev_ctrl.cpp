// Report 10, 64 bytes, the same layout both ways:
//
//   byte 0       10
//   bytes 1..3   0
//   bytes 4..7   parameter (set)
//   bytes 8..11  command word (set), answer word (get)
//   bytes 12..63 0
//
// A get answers the last command; before any command, or after a restart, 0.
#include "codec/bytes.hpp"
#include "sim/firmware_generation.hpp"
#include "sim/module.hpp"
#include "sim/reports.hpp"

namespace kiv::sim {

namespace {
constexpr std::size_t kParameterAt = 4;
constexpr std::size_t kWordAt = 8;
}  // namespace

bool SimModule::set_dev_ctrl(std::span<const std::uint8_t> r) {
    const std::uint32_t command = codec::get_u32le(r, kWordAt);
    const std::uint32_t parameter = codec::get_u32le(r, kParameterAt);
    (void)parameter;  // the commands served so far take none
    switch (command) {
        case dev_ctrl_cmd::reset:
            // Older firmware restarts only on the header's reset request.
            if (is_older_firmware(s_.versions)) return false;
            dev_ctrl_answer_ = 0;
            request_reset();
            return true;
        case dev_ctrl_cmd::begin_model_config_read:
            dev_ctrl_answer_ = 0;
            model_config_read_begun_ = true;
            model_config_read_offset_ = 0;
            return true;
        case dev_ctrl_cmd::device_version:
            if (s_.faults.refuse_device_version) return false;
            dev_ctrl_answer_ = s_.device_version;
            return true;
        case dev_ctrl_cmd::firmware_mode:
            dev_ctrl_answer_ = static_cast<std::uint32_t>(s_.mode);
            return true;
        default:
            // A command this firmware does not know: the report is refused.
            return false;
    }
}

bool SimModule::get_dev_ctrl(std::span<std::uint8_t> r) {
    codec::put_u32le(r, kWordAt, dev_ctrl_answer_);
    return true;
}

}  // namespace kiv::sim
