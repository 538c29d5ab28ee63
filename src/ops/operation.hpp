#pragma once
// The frame every operation is written in. It installs the session on the
// calling thread, opens the module once, and closes it however the operation
// ends; it fills in the outcome's module and turns the device library's false
// results into error codes.
//
//     Result<Thing> read_thing(Session& session) {
//         Operation op(session);
//         Result<Thing> r;
//         if (!op.open_first_known(r.outcome, "Fail to get thing.\r\n")) return r;
//         if (!kiv_get_thing(op.module().handle(), &r.value)) {
//             op.fail(r.outcome, op.exchange_failure(), "The thing could not be read.", "Fail to get
//             thing.\r\n"); return r;
//         }
//         op.succeed(r.outcome, "Get thing done.\r\n");
//         return r;
//     }
#include <string>
#include <string_view>

#include "ops/outcome.hpp"
#include "ops/session.hpp"

namespace kiv::ops {

class Operation {
public:
    explicit Operation(Session& session);
    // Closes the module, wherever it ended up.
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    Session& session() { return session_; }
    OpenModule& module() { return session_.module(); }

    // Opens the first known module (or the chosen one). When none opens,
    // `outcome` becomes the failure with `not_found_line` as the console's line.
    bool open_first_known(Outcome& outcome, std::string_view not_found_line);
    // Opens the module `id` directly. When it does not open, `outcome` becomes the failure with `line`.
    bool open(kiv_dev_id id, Outcome& outcome, std::string_view line);

    // The outcome of a step that failed: interrupted when a stop request is
    // in force, otherwise an exchange that failed.
    ErrorCode exchange_failure() const;
    // Why no module could be had: the work was aborted, one is listed but
    // does not open, or none is there. `wanted`: only that identifier counts;
    // null: any module's.
    ErrorCode absent_module(const kiv_dev_id* wanted = nullptr) const;

    // Success with the console's outcome line (none when empty); notes the module.
    void succeed(Outcome& outcome, std::string_view line);
    // Failure: the code, the sentence for people and the console's outcome line; notes the module.
    void fail(Outcome& outcome, ErrorCode code, std::string message, std::string_view line);

private:
    void note_module(Outcome& outcome);

    Session& session_;
    Session::Scope scope_;
};

}  // namespace kiv::ops
