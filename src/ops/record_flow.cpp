#include "ops/record_flow.hpp"

#include "log/log.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "platform/stop_request.hpp"

namespace kiv::ops {

ErrorCode error_of(const FlowFailure& failure, bool write_began) {
    switch (failure.fault) {
        case FlowFault::file_unreadable:
            return ErrorCode::file_unreadable;
        case FlowFault::file_does_not_fit:
            return ErrorCode::file_does_not_fit;
        case FlowFault::stopped:
            return ErrorCode::interrupted;
        case FlowFault::module:
            // The stop level is tested before write_began, so a write cut short by a stop request
            // is interrupted, not module_refused. With no stop, the same fault gives
            // module_refused once writing began and io_error before that.
            if (platform::stop_level() != platform::StopLevel::none) return ErrorCode::interrupted;
            return write_began ? ErrorCode::module_refused : ErrorCode::io_error;
        case FlowFault::file_not_written:
        case FlowFault::none:
            break;
    }
    return ErrorCode::io_error;
}

std::string message_of(const FlowFailure& failure, std::optional<bool> write_began) {
    // After a stop every exchange may fail (an abort fails them all): the
    // step's own reason (the firmware version could not be read, say) is not why.
    if (failure.fault == FlowFault::module && platform::stop_level() != platform::StopLevel::none) {
        if (!write_began) return "The work was stopped on request.";
        return *write_began ? "The work was stopped on request while the record was being written: the "
                              "module may hold part of the new record."
                            : "The work was stopped on request before anything was written to the module.";
    }
    return failure.message.empty() ? "The work failed; the log says why." : failure.message;
}

bool output_target_usable(const std::filesystem::path& file, FlowFailure& failure) {
    std::string why;
    if (platform::check_output_target(file, &why)) return true;
    log_printf("%s\r\n", why.c_str());
    // The noted sentence gets a full stop; the logged line does not.
    return failure.note(FlowFault::file_not_written, why + ".");
}

std::string restore_next(std::string_view operation, const std::filesystem::path& backup) {
    return std::string(operation) + " " + platform::path_text(backup);
}

}  // namespace kiv::ops
