/*
 * Reads the module's current mode, and switches it between normal and update mode. Both operations
 * open the module first and record the mode they end with in the outcome's left_in on success; a
 * failure leaves that field unset here.
 */
#include "ops/mode.hpp"

#include "kivlib/device_control.hpp"
#include "kivlib/mode_switch.hpp"
#include "ops/operation.hpp"

namespace kiv::ops {

Result<FirmwareMode> read_mode(Session& session) {
    Operation op(session);
    Result<FirmwareMode> r;
    // Set first so that the early returns below report an unknown mode.
    r.value = FirmwareMode::unknown;
    // Without a module the operator is shown why: the log so far, ending with the search's line.
    if (!op.open_first_known(r.outcome, {})) {
        r.outcome.lines.push_back(session.log().history());
        return r;
    }
    std::uint32_t answer = 0;
    if (!read_module_mode(op.module().handle(), op.module().id(), &answer)) {
        // No mode line after it: there is no mode to name.
        op.fail(r.outcome, op.exchange_failure(), "The module's mode could not be read.",
                "Fail to check fw mode.\r\n");
        return r;
    }
    r.value = firmware_mode_of(answer);
    r.outcome.left_in = r.value;
    // An answer that is neither mode still counts as a successful read; only the line and the
    // unknown value tell.
    op.succeed(r.outcome, r.value == FirmwareMode::normal   ? "Fw in Normal mode.\r\n"
                          : r.value == FirmwareMode::update ? "Fw in Boot mode.\r\n"
                                                            : "Fw in unknow mode.\r\n");
    return r;
}

Outcome switch_mode(Session& session, ModeTarget target) {
    const bool update = target == ModeTarget::update;
    const char* done = update ? "Switch the kiv to Update mode.\r\n" : "Switch the kiv to Normal mode.\r\n";
    const char* failed = update ? "Fail to switch to Update mode.\r\n" : "Fail to switch to Normal mode.\r\n";
    Operation op(session);
    Outcome outcome;
    if (!op.open_first_known(outcome, failed)) return outcome;
    OpenModule& m = op.module();
    const std::uint32_t mode = update ? dev_mode::update : dev_mode::normal;
    // The module's identifiers decide which switching procedure runs; both get the same target
    // mode.
    const bool ok = uses_older_mode_switch(m.id())
                        ? kiv_switch_mode_older_fw(m.vid(), m.pid(), m.handle(), mode, {}, {})
                        : kiv_switch_mode(m.vid(), m.pid(), m.handle(), mode, {});
    if (!ok) {
        // A failed switch can leave the module closed; that is told apart from one still open,
        // where the failed exchange gives the error.
        if (!m.is_open())
            op.fail(outcome, ErrorCode::module_lost, "The module did not come back after the reset.", failed);
        else
            op.fail(outcome, op.exchange_failure(),
                    update ? "The module could not be switched to update mode."
                           : "The module could not be switched to normal mode.",
                    failed);
        return outcome;
    }
    // Taken from the requested target, as the switch reported success; the mode is not read again
    // here.
    outcome.left_in = update ? FirmwareMode::update : FirmwareMode::normal;
    op.succeed(outcome, done);
    return outcome;
}

}  // namespace kiv::ops
