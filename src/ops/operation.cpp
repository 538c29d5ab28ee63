/*
 * Brackets one piece of work on a module: the constructor puts the session in scope, an open call
 * gets the module, and the destructor closes it on every return path. A failed open has already
 * filled in the outcome through fail, so the caller only has to return. Both open calls ask
 * absent_module for the cause, which it works out from the stop level and the bus listing.
 */
#include "ops/operation.hpp"

#include <cstdio>
#include <vector>

#include "platform/hid_backend.hpp"
#include "platform/stop_request.hpp"

namespace kiv::ops {

Operation::Operation(Session& session) : session_(session), scope_(session) {}

// A destructor's body runs before its members are destroyed, so the module closes while scope_
// still exists.
Operation::~Operation() { module().close(); }

bool Operation::open_first_known(Outcome& outcome, std::string_view not_found_line) {
    if (module().open_first_known()) return true;
    const ErrorCode code = absent_module();
    if (code == ErrorCode::interrupted) {
        fail(outcome, code, "The work was stopped before a module was found.", not_found_line);
        return false;
    }
    fail(outcome, code,
         code == ErrorCode::module_in_use
             ? "A module is attached but cannot be opened: another program may have it open, or access is "
               "denied."
             : (session_.chosen_device().empty()
                    ? "No known module is attached."
                    : "The chosen module " + session_.chosen_device() + " is not attached."),
         not_found_line);
    return false;
}

bool Operation::open(kiv_dev_id id, Outcome& outcome, std::string_view line) {
    if (module().open(id)) return true;
    const ErrorCode code = absent_module(&id);
    char text[96];
    // Both formats take the same two numbers; the longer text is 60 characters, well within the
    // buffer.
    std::snprintf(text, sizeof text,
                  code == ErrorCode::interrupted
                      ? "The work was stopped before the module %04x:%04x was opened."
                      : "The module %04x:%04x cannot be opened.",
                  id.vid, id.pid);
    fail(outcome, code, text, line);
    return false;
}

ErrorCode Operation::exchange_failure() const {
    // Any stop level counts here, whereas absent_module gives interrupted for an abort alone.
    return platform::stop_level() != platform::StopLevel::none ? ErrorCode::interrupted : ErrorCode::io_error;
}

ErrorCode Operation::absent_module(const kiv_dev_id* wanted) const {
    // After an abort the transport opens nothing.
    if (platform::stop_level() == platform::StopLevel::abort) return ErrorCode::interrupted;
    std::vector<platform::HidInterface> interfaces;
    // A listing that fails gives the same code as an empty one.
    if (!platform::hid_backend().enumerate(interfaces)) return ErrorCode::no_module;
    const DeviceChoice& choice = session_.device_choice();
    for (const auto& itf : interfaces) {
        const kiv_dev_id listed{itf.vendor_id, itf.product_id};
        if (!itf.active() || !(wanted ? listed == *wanted : is_module_identifier(listed))) continue;
        // With a chosen device, another attached module must not count: the answer stays
        // no_module, not module_in_use.
        if (choice.chosen() && !platform::same_device_path(itf.path, choice.path())) continue;
        return ErrorCode::module_in_use;
    }
    return ErrorCode::no_module;
}

void Operation::succeed(Outcome& outcome, std::string_view line) {
    outcome.error = ErrorCode::none;
    if (!line.empty()) outcome.lines.emplace_back(line);
    note_module(outcome);
}

void Operation::fail(Outcome& outcome, ErrorCode code, std::string message, std::string_view line) {
    outcome.error = code;
    outcome.message = std::move(message);
    if (!line.empty()) outcome.lines.emplace_back(line);
    note_module(outcome);
}

void Operation::note_module(Outcome& outcome) {
    // Without an opened module the outcome's module stays empty.
    if (module().was_opened()) outcome.module = module().ref();
}

}  // namespace kiv::ops
