#pragma once
// Why one of the calibration or model configuration flows stopped, for the
// front ends to decide by: the kind of failure and one sentence. The flows
// log the same for people; nobody reads the log back for it.
#include <string>
#include <utility>

namespace kiv {

enum class FlowFault {
    none,
    file_unreadable,    // a file could not be read: the operator's, a saved record, the definition file
    file_does_not_fit,  // a file, or the module's record, has no form the other can take
    module,             // an exchange with the module failed, or the module did not do what was asked
    file_not_written,   // a file could not be written: a Get's file, a saved record, a backup
    stopped,            // a stop request ended the work before anything was written to the module
};

struct FlowFailure {
    FlowFault fault = FlowFault::none;
    std::string message;  // one sentence, without a line end

    bool failed() const { return fault != FlowFault::none; }
    // Notes a failure unless one is noted already: a step's own reason stands
    // over the general one its caller gives. Returns false, for `return
    // note(...)` in a flow that fails.
    bool note(FlowFault what, std::string sentence) {
        if (fault == FlowFault::none) {
            fault = what;
            message = std::move(sentence);
        }
        return false;
    }
};

// note() on an optional failure.
inline bool note_failure(FlowFailure* failure, FlowFault what, std::string sentence) {
    return failure ? failure->note(what, std::move(sentence)) : false;
}

}  // namespace kiv
