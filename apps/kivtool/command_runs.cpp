#include "command_runs.hpp"

#include <cstdio>

#include "command_report.hpp"
#include "interrupt.hpp"
#include "module_probe.hpp"
#include "ops/session.hpp"
#include "station_choice.hpp"
#include "station_report.hpp"
#include "station_run.hpp"

namespace kiv::tool {

namespace {

constexpr const char* kStationFirstStop =
    "Stop requested: each module's work ends at its next safe point (an update or a Set\n"
    "finishes the step it is in); no further module is started. Press Ctrl+C again to abort\n"
    "the work on every module at once.\n";
constexpr const char* kStationSecondStop =
    "Aborting the work on every module: a module being updated or written may be left in\n"
    "update mode or with an incomplete record. The table says where each one stopped.\n";

// After a failure: the reason in one line (unless the command said it), then
// the hint. The log is shown as it is written with -v, and not repeated.
void print_failure(const std::string& reason, const std::string& hint) {
    // Output still buffered in stdout has to appear before the failure text that follows it on
    // stderr.
    std::fflush(stdout);
    if (!reason.empty()) std::fprintf(stderr, "kivtool: %s\n", reason.c_str());
    if (!hint.empty()) std::fprintf(stderr, "%s\n", hint.c_str());
}

// What --device named, said when it names no module the commands can use; empty when it does.
std::string device_refusal(const DeviceLookup& lookup, const std::string& device) {
    using Found = DeviceLookup::Found;
    // Each kind of failed lookup gets its own text; the caller takes an empty text as leave to run
    // the command.
    switch (lookup.found) {
        case Found::module:
            return {};
        case Found::nothing:
            return "no module at \"" + device + "\": no HID interface has that path, place or identifier.";
        case Found::unlistable:
            return "no module at \"" + device + "\": the system's HID interfaces cannot be listed.";
        case Found::not_module:
            return "\"" + device + "\" is " + lookup.chosen.path + " (" + id_text(lookup.chosen) +
                   "), which is not a module: its identifier is none of the module's.";
        case Found::several: {
            // The matches are listed with path and place, so that the user can copy one that names
            // a single module.
            std::string text = "\"" + device + "\" fits " + std::to_string(lookup.matches.size()) +
                               " modules; name one by its path or place:";
            for (const auto& itf : lookup.matches) {
                text += "\n  " + id_text(itf) + "  " + itf.path;
                if (!itf.place.empty()) text += "  at " + itf.place;
            }
            return text;
        }
    }
    return {};
}

// "Run `kivtool [--sim-state F] list` ...": for a --device that names no module.
std::string list_hint(const std::string& sim_state) {
    return "Run `kivtool " +
           std::string(sim_state.empty() ? "" : "--sim-state " + shell_word(sim_state) + " ") +
           "list` for the modules present, and give one's path or place.";
}

}  // namespace

CommandEnd run_on_one_module(const CommandSetup& setup) {
    const std::string device = setup.devices.empty() ? std::string() : setup.devices.front();
    // Every command works in this session: its module, log, progress and stop
    // request are in force on this thread until the program ends.
    ops::Session session;
    const ops::Session::Scope in_session(session);
    ToolOutput output(stdout);
    output.set_capture(setup.json);
    ToolContext ctx{session, output, std::string(), setup.verbose};
    ctx.json = setup.json;
    ctx.device = device;
    if (!device.empty()) ctx.module_options += "--device " + shell_word(device) + " ";
    if (!setup.sim_state.empty()) ctx.module_options += "--sim-state " + shell_word(setup.sim_state) + " ";

    bool ok = false;
    bool ran = true;
    if (!device.empty()) {
        const DeviceLookup lookup = look_up_device(device);
        if (const std::string refusal = device_refusal(lookup, device); !refusal.empty()) {
            ctx.fail(ops::ErrorCode::no_module, refusal);
            ctx.hint = lookup.found == DeviceLookup::Found::nothing ||
                               lookup.found == DeviceLookup::Found::unlistable
                           ? std::string(kModuleHint)
                           : list_hint(setup.sim_state);
            ran = false;
        } else {
            session.choose_device(lookup.chosen.path);  // --device may name its place or identifier
            ctx.device = lookup.chosen.path;
        }
    }
    const std::vector<std::string> vendor_paths_before = module_vendor_interfaces();
    if (ran) ok = setup.run(ctx);

    // Work stopped on request says nothing of the cable: the bus is not probed for the hint.
    const bool probe_bus = ctx.error_code != ops::error_name(ops::ErrorCode::interrupted);
    if (!ok) {
        add_program_hints(ctx, vendor_paths_before, setup.sim_state);
        print_failure(ctx.reason_said ? std::string() : ctx.error_message,
                      failure_hint(ctx.hint, setup.verbose, probe_bus));
    }
    if (!ctx.left_in.empty()) std::fprintf(stderr, "%s\n", ctx.left_in.c_str());

    const std::string hint = ok ? std::string() : failure_hint(ctx.hint, setup.verbose, probe_bus);
    CommandEnd end{.ok = ok};
    if (setup.json) end.document = command_document(setup.command, ctx, output, ok, hint);
    return end;
}

CommandEnd run_on_several_modules(const CommandSetup& setup) {
    const StationChoice choice = setup.all ? choose_all_modules() : choose_named_modules(setup.devices);
    if (choice.modules.empty()) {
        const std::string hint = setup.all ? std::string(kModuleHint) : list_hint(setup.sim_state);
        print_failure(choice.refusal, hint);
        CommandEnd end;
        if (setup.json)
            end.document = {{"schema", kJsonSchema},
                            {"command", setup.command},
                            {"ok", false},
                            {"modules", nlohmann::json::array()},
                            {"error",
                             {{"code", std::string(ops::error_name(ops::ErrorCode::no_module))},
                              {"message", choice.refusal}}},
                            {"hint", hint}};
        return end;
    }
    const StationOptions options{.command = setup.command,
                                 .json = setup.json,
                                 .verbose = setup.verbose,
                                 .jobs = setup.jobs,
                                 .sim_state = setup.sim_state,
                                 .vendor_paths_before = module_vendor_interfaces()};
    if (!runs_at_once(choice.modules))
        std::fprintf(stderr,
                     "kivtool: not every module has a place on the bus, by which it is found again after a "
                     "reset: the modules are worked on one after another.\n");
    pin_interrupt_texts(kStationFirstStop, kStationSecondStop);
    const std::vector<ModuleRun> runs = run_on_modules(choice.modules, setup.run, options);
    pin_interrupt_texts(nullptr, nullptr);

    CommandEnd end{.ok = true};
    for (const auto& r : runs) end.ok = end.ok && r.ok;
    if (setup.json) {
        end.document = station_document(setup.command, runs, interrupted());
    } else {
        std::fflush(stderr);
        std::fputs(station_table(runs).c_str(), stdout);
        std::fflush(stdout);
    }
    return end;
}

}  // namespace kiv::tool
