// Which handler serves which report. One line per report and direction.
#include "sim/module.hpp"
#include "sim/reports.hpp"

namespace kiv::sim {

bool SimModule::dispatch_set(std::span<const std::uint8_t> r) {
    switch (r[0]) {
    case report::fw_hdr: return set_fw_hdr(r);
    case report::dev_ctrl: return set_dev_ctrl(r);
    default: return false;
    }
}

bool SimModule::dispatch_get(std::span<std::uint8_t> r) {
    switch (r[0]) {
    case report::fw_hdr: return get_fw_hdr(r);
    case report::dev_ctrl: return get_dev_ctrl(r);
    default: return false;
    }
}

}  // namespace kiv::sim
