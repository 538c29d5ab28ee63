/*
 * Runs one command on several modules and returns a ModuleRun for each, in the order given.
 * run_on_modules prepares the runs, settles the number of workers and hands out indices; run_one
 * carries out the command for one index with a session, output and context of its own. Workers
 * write only to their own element, but share the command object, which must therefore bear
 * simultaneous calls.
 */
#include "station_run.hpp"

#include <algorithm>
#include <cstdio>

#include "command_report.hpp"
#include "log_output.hpp"
#include "ops/session.hpp"
#include "platform/clock.hpp"
#include "platform/stop_request.hpp"
#include "station_choice.hpp"
#include "station_workers.hpp"

namespace kiv::tool {

namespace {

// Without a line break find gives npos, and substr then returns the whole text.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

void run_one(ModuleRun& r, const RunCommand& run, const StationOptions& o) {
    const std::string prefix = "[" + r.label + "] ";
    // Named objects, so that the log prefix and the session's scope last until the function
    // returns.
    const app::LogOutput::LinePrefix log_lines(prefix);
    ops::Session session;
    const ops::Session::Scope in_session(session);
    ToolOutput out(stdout, prefix);
    out.set_capture(o.json);
    ToolContext ctx{session, out, std::string(), o.verbose};
    ctx.json = o.json;
    ctx.device = r.module.path;
    ctx.module_options = "--device " + shell_word(r.label) + " ";
    if (!o.sim_state.empty()) ctx.module_options += "--sim-state " + shell_word(o.sim_state) + " ";
    session.choose_device(r.module.path);

    const std::uint64_t start = platform::clock().now_ms();
    // Set before the command runs, so that a failed run still counts as started in the report.
    r.started = true;
    r.ok = run(ctx);
    r.ms = platform::clock().now_ms() - start;

    // No probing of the bus for the hint: that would open the other modules while they are worked on.
    std::string hint;
    if (!r.ok) {
        add_program_hints(ctx, o.vendor_paths_before, o.sim_state);
        hint = failure_hint(ctx.hint, o.verbose, false);
        if (!ctx.reason_said && !ctx.error_message.empty()) out.say("kivtool: " + ctx.error_message);
        if (!hint.empty()) out.say(hint);
    }
    if (!ctx.left_in.empty()) out.say(ctx.left_in);

    const std::string reason = ctx.error_message.empty() ? out.outcome() : ctx.error_message;
    // The result is a table cell, hence one line only; with no error message and no outcome text
    // it reads "failed".
    r.result = r.ok ? "OK" : first_line(reason.empty() ? std::string("failed") : reason);
    r.before = ctx.versions_before;
    r.after = ctx.versions_after;
    if (o.json) {
        r.document = command_document(o.command, ctx, out, r.ok, hint);
        // The document for all modules carries these two keys once for the whole command.
        r.document.erase("schema");
        r.document.erase("command");
        r.document["place"] =
            r.module.place.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.module.place);
        r.document["ms"] = r.ms;
    }
}

}  // namespace

bool runs_at_once(const std::vector<platform::HidInterface>& modules) {
    return std::all_of(modules.begin(), modules.end(),
                       [](const platform::HidInterface& m) { return !m.place.empty(); });
}

std::vector<ModuleRun> run_on_modules(const std::vector<platform::HidInterface>& modules,
                                      const RunCommand& run, const StationOptions& options) {
    std::vector<ModuleRun> runs(modules.size());
    // The result is preset to the stop text: a run whose work returns early keeps it, the others
    // overwrite it.
    for (std::size_t i = 0; i < modules.size(); ++i) {
        runs[i].module = modules[i];
        runs[i].label = module_label(modules[i]);
        runs[i].result = "not started: stopped on request";
    }
    // One module without a place makes all run in turn. The jobs option only lowers the number: 4
    // modules with jobs 2 get 2 workers, with jobs 8 still 4, and 0 sets no limit.
    std::size_t workers =
        runs_at_once(modules) && !one_module_at_a_time(options.command) ? modules.size() : 1;
    if (options.jobs > 0) workers = std::min<std::size_t>(workers, options.jobs);

    WorkerCalls calls;
    calls.work = [&](std::size_t i) {
        // A stop request from outside: what has begun ends at its safe point, nothing new begins.
        if (platform::process_stop_request().level() != platform::StopLevel::none) return;
        run_one(runs[i], run, options);
    };
    calls.no_thread = [&](std::size_t i, const std::string& why) {
        ModuleRun& r = runs[i];
        // `started` stays false here; this flag is what makes the report count the module as
        // failed.
        r.no_thread = true;
        r.result = "No thread could be started for it: " + why + ".";
        std::fprintf(stderr,
                     "kivtool: [%s] no thread could be started for this module (%s): it is not worked on; "
                     "the other modules are, by the threads already running or else one after another.\n",
                     r.label.c_str(), why.c_str());
    };
    run_on_workers(runs.size(), workers, calls);
    return runs;
}

}  // namespace kiv::tool
