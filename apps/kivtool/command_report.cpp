#include "command_report.hpp"

#include <cerrno>

#include "interrupt.hpp"
#include "module_probe.hpp"
#include "platform/hid_backend.hpp"

namespace kiv::tool {

namespace {

constexpr const char* kVerboseHint = "Run again with -v to see every message as it is logged.";

// Whether the device is held by another open: EBUSY (the system's on POSIX
// systems, and the simulated module's everywhere), or a sharing violation on Windows.
bool held_elsewhere(const platform::HidError& error) {
#ifdef _WIN32
    if (error.code == 32) return true;  // ERROR_SHARING_VIOLATION
#endif
    return error.code == EBUSY;
}

// The hint for a module that is attached but could not be opened.
std::string in_use_hint(const platform::HidError& error, const std::string& module_options) {
    const std::string list = "`kivtool " + module_options + "list` marks the modules that cannot be opened.";
    if (held_elsewhere(error))
        return "The module is in use: another program has it open (the service console, or another\n"
               "kivtool). Close that program or wait until it is done, then run the command again;\n" +
               list;
    return "The module is attached, but it could not be opened: another program may have it open, or\n"
           "you have no access to it (on Linux the udev rule, see \"Access to the module on Linux\" in\n"
           "README.md). " +
           list;
}

nlohmann::json versions_json(const ops::Versions& v) {
    return {{"boot", v.boot}, {"normal", v.normal}, {"update", v.update}};
}

}  // namespace

const char* const kModuleHint =
    "Check that the module is attached and powered (cable, hub port). On Linux the\n"
    "udev rule must give you access to it (see \"Access to the module on Linux\" in\n"
    "README.md); `kivtool list` shows what is present.";

std::string failure_hint(const std::string& own, bool verbose, bool probe_bus) {
    if (!own.empty()) return own;
    if (probe_bus && !module_reachable())
        return std::string(kModuleHint) + (verbose ? "" : std::string("\n") + kVerboseHint);
    return verbose ? std::string() : kVerboseHint;
}

void add_program_hints(ToolContext& ctx, const std::vector<std::string>& vendor_paths_before,
                       const std::string& sim_state) {
    // A module that did not come back may be there under an identifier none of the tables knows.
    if (ctx.error_code == ops::error_name(ops::ErrorCode::module_lost)) {
        for (const auto& itf : new_unknown_interfaces(vendor_paths_before)) {
            std::string options = "--device " + shell_word(itf.path) + " ";
            if (!sim_state.empty()) options += "--sim-state " + shell_word(sim_state) + " ";
            if (!ctx.hint.empty()) ctx.hint += "\n";
            ctx.hint += "A new interface of the module vendor appeared meanwhile: " + id_text(itf) + " at " +
                        itf.path + ", an unknown product; it may be the module. Try `kivtool " + options +
                        "mode`, then `kivtool " + options + "mode normal`.";
        }
    }
    // A module that is there but cannot be opened: not the cable, but who has it.
    if (ctx.hint.empty() && ctx.error_code == ops::error_name(ops::ErrorCode::module_in_use))
        ctx.hint = in_use_hint(platform::hid_backend().last_error(), ctx.module_options);
}

nlohmann::json command_document(const std::string& command, const ToolContext& ctx, const ToolOutput& output,
                                bool ok, const std::string& hint) {
    using nlohmann::json;
    json doc = json::object();
    doc["schema"] = kJsonSchema;
    doc["command"] = command;
    doc["ok"] = ok;
    doc["outcome"] = output.outcome();
    doc["lines"] = output.captured();
    // The module worked on: the one --device chose (followed across resets), else the one the command found.
    if (ctx.session.device_choice().chosen())
        doc["device"] = ctx.session.device_choice().path();
    else if (!ctx.device.empty())
        doc["device"] = ctx.device;
    else if (!ctx.module_path.empty())
        doc["device"] = ctx.module_path;
    else
        doc["device"] = nullptr;
    if (!ok) {
        // A command that failed without a reason of its own still says that it failed.
        const std::string code = ctx.error_code.empty() ? std::string("failed") : ctx.error_code;
        std::string message = ctx.error_message;
        if (message.empty()) message = output.outcome();
        doc["error"] = {{"code", code}, {"message", message}};
        doc["hint"] = hint;
    }
    if (ctx.versions_before || ctx.versions_after)
        doc["versions"] = {
            {"before", ctx.versions_before ? versions_json(*ctx.versions_before) : json(nullptr)},
            {"after", ctx.versions_after ? versions_json(*ctx.versions_after) : json(nullptr)}};
    if (!ctx.files.empty()) doc["files"] = ctx.files;
    if (!ctx.left_in.empty()) {
        doc["left_in"] = {
            {"mode", ctx.left_in_mode ? json(std::string(ops::mode_name(*ctx.left_in_mode))) : json(nullptr)},
            {"next", ctx.next_command.empty() ? json(nullptr) : json(ctx.next_command)},
            {"text", ctx.left_in}};
    }
    if (interrupted()) doc["interrupted"] = true;
    doc.update(ctx.result);
    return doc;
}

void add_failures_after(nlohmann::json& document, const std::vector<FailureAfter>& failures) {
    if (failures.empty() || !document.is_object()) return;
    nlohmann::json after = nlohmann::json::array();
    for (const auto& f : failures) after.push_back({{"code", f.code}, {"message", f.message}});
    document["ok"] = false;
    if (!document.contains("error")) {
        document["error"] = after.front();
        if (!document.contains("hint")) document["hint"] = "";
    }
    document["after_command"] = after;
}

}  // namespace kiv::tool
