#include "ops/reset.hpp"

#include <cstdio>

#include "kivlib/device_control.hpp"
#include "ops/operation.hpp"
#include "platform/stop_request.hpp"

namespace kiv::ops {

Outcome reset_module(Session& session, std::uint16_t product) {
    Operation op(session);
    Outcome outcome;
    char open_failed[64];
    std::snprintf(open_failed, sizeof open_failed, "Fail to open the HID device (0x%04x:0x%04x)\n",
                  kModuleVendorId, product);
    if (!op.open({kModuleVendorId, product}, outcome, open_failed)) return outcome;
    // The slots are the operation's own: only the reset needs to know another identifier it came back under.
    OpenModule& m = op.module();
    if (!kiv_reset_dev(m.handle(), m.vid(), m.pid())) {
        if (!m.is_open()) {
            // Only an abort ends the wait for the module early; after a stop
            // at the safe point it ran its whole length.
            if (platform::stop_level() == platform::StopLevel::abort)
                op.fail(outcome, ErrorCode::interrupted,
                        "The reset was stopped on request while waiting for the module to come back.",
                        "Fail to reset dev.\n");
            else
                op.fail(outcome, ErrorCode::module_lost, "The module did not come back after the reset.",
                        "Fail to reset dev.\n");
        } else {
            const ErrorCode code = op.exchange_failure();
            op.fail(outcome, code,
                    code == ErrorCode::interrupted
                        ? "The reset was stopped on request before the module took it."
                        : "The module did not take the reset request.",
                    "Fail to reset dev.\n");
        }
        return outcome;
    }
    op.succeed(outcome, "Touch Stat: Enable\n");
    return outcome;
}

}  // namespace kiv::ops
