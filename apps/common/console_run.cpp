/*
 * Carries one run of the console from its options to its exit status. start() checks the named
 * files against each other, then brings up the log, the simulated module and the traffic recording
 * or replay in that order, giving up at the first that fails. The front end runs its loop between
 * start() and finish(), which closes the traffic, saves the simulated modules and folds their
 * failures into the loop's outcome.
 */
#include "console_run.hpp"

#include "config/cali_file.hpp"
#include "config/model_cfg_file.hpp"
#include "platform/path_text.hpp"
#include "run_files.hpp"

namespace kiv::app {

namespace {

// The files of the run: the program's own, and in the service window those
// the console's commands write in the working directory.
std::vector<RunFile> console_files(const ConsoleOptions& options) {
    std::vector<RunFile> files =
        program_files(options.sim_scenario, options.sim_state, options.log_file, options.record);
    if (!options.test_memo.empty())
        files.push_back({"the memo file (--test-memo " + options.test_memo + ")",
                         platform::utf8_path(options.test_memo), RunFile::Use::program_output});
    if (options.service)
        for (const std::string& name :
             {std::string(kCaliInfoFileName), std::string(kModelCfgIniName), std::string(kModelCfgBinName)})
            files.push_back(
                {"the console's file " + name, platform::utf8_path(name), RunFile::Use::command_output});
    return files;
}

}  // namespace

ConsoleRun::ConsoleRun(const ConsoleOptions& options, Say say)
    : service_(options.service), say_(std::move(say)), log_output_(options.verbose) {}

// Members go in reverse order of declaration: traffic_, then sim_, then log_output_, so the debug
// sink is still installed while the first two shut down.
ConsoleRun::~ConsoleRun() = default;

std::unique_ptr<ConsoleRun> ConsoleRun::start(const ConsoleOptions& options, Say say, int* status, Say note) {
    if (!note) note = say;
    std::unique_ptr<ConsoleRun> run(new ConsoleRun(options, std::move(say)));
    // Speaks through run->say_, as `say` itself has been moved from by now. When start() returns
    // this null, `run` is destroyed and takes down whatever had been started.
    auto fail = [&](int code, const std::string& text) {
        run->say_(text);
        *status = code;
        return nullptr;
    };
    // Before anything is opened: no file of the run may be lost to another.
    std::string clash = run_files_clash(console_files(options));
    if (clash.empty() && !options.record.empty())
        TrafficSession::check_record_target(platform::utf8_path(options.record), &clash);
    if (!clash.empty()) return fail(kExitUsage, clash);
    std::string log_error;
    if (!options.log_file.empty() &&
        !run->log_output_.open_file(platform::utf8_path(options.log_file), &log_error))
        return fail(kExitUsage, log_error);
    if (options.sim) {
        SimStartError error;
        run->sim_ =
            SimSession::start(platform::utf8_path(options.sim_scenario),
                              platform::utf8_path(options.sim_state), &error, SimSession::kStateLockWaitMs,
                              [&note](const std::filesystem::path& lock, const std::string& holder) {
                                  note(SimSession::lock_wait_text(lock, holder));
                              });
        if (!run->sim_)
            // A scenario is part of how the program was called; a state file is its data.
            return fail(error.source == SimStartError::Source::scenario ? kExitUsage : kExitFailed,
                        error.text);
    }
    if (!options.record.empty() || !options.replay.empty()) {
        std::string error;
        run->traffic_ = options.replay.empty()
                            ? TrafficSession::record(platform::utf8_path(options.record), options.sim, &error)
                            : TrafficSession::replay(platform::utf8_path(options.replay), &error);
        if (!run->traffic_) return fail(kExitUsage, error);
    }
    return run;
}

namespace {

// The order of the tests decides. A Reset that succeeded comes before an earlier failure, so a
// retry that worked gives 0; an earlier failure comes before the signal, so SIGTERM (15) after a
// failed Reset gives 1, while without an outcome it gives 128 + 15 = 143.
int loop_exit_status(const LoopEnd& end, bool service) {
    // The service bench's window was closed; an unexpected error is its own status.
    if (service || end.status != 0) return end.status;
    if (end.reset_succeeded) return 0;
    if (end.reset_failed_before) return ConsoleRun::kExitFailed;
    if (end.stop_signal != 0) return ConsoleRun::kExitSignalBase + end.stop_signal;
    return ConsoleRun::kExitFailed;  // ended otherwise, without a Reset that succeeded
}

}  // namespace

int ConsoleRun::finish(const LoopEnd& end) {
    int status = loop_exit_status(end, service_);
    std::string error;
    // A failure here does not return early: the simulated modules are still saved below.
    if (traffic_ && !traffic_->finish(&error)) {
        say_(error);
        if (status == 0) status = kExitFailed;
    }
    if (!sim_ || sim_->save(&error)) return status;
    // Unattended, status 0 at this point means that the Reset succeeded and the traffic finished
    // well, so only then may the message claim the success.
    if (status == 0 && !service_)
        say_("the Reset succeeded on the module, but its state could not be saved: " + error);
    else
        say_("the module's state could not be saved: " + error);
    // Only 0 is raised to 1; a status such as 130 survives a failed save.
    return status == 0 ? kExitFailed : status;
}

}  // namespace kiv::app
