// kivtool mode [normal|update]: which firmware the module runs, or switching it.
#include <cstdio>
#include <memory>
#include <string>

#include "interrupt.hpp"
#include "ops/mode.hpp"
#include "progress_display.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

// Shown at the first stop request during a switch to update mode. It differs from the text for
// normal mode in naming the way back, since the module stays in update mode once the switch has
// finished.
constexpr const char* kFirstToUpdate =
    "Stop requested: a mode switch cannot be cut safely. It finishes, and the module is then in\n"
    "update mode (return it with `kivtool mode normal`). Press Ctrl+C again to abort at once.\n";
constexpr const char* kFirstToNormal =
    "Stop requested: a mode switch cannot be cut safely. It finishes, and the module is then in\n"
    "normal mode. Press Ctrl+C again to abort at once.\n";
// One text serves both directions, because after an abort neither mode can be promised.
constexpr const char* kSecond =
    "Aborting the mode switch: the module may be left in either mode, possibly still restarting.\n"
    "Check it with `kivtool mode` and switch it again.\n";

// The mode the module runs before the switch (unknown when it cannot be told);
// the switch itself says nothing of it. What the read logged is no part of the switch's log.
ops::FirmwareMode module_mode(ops::Session& session) {
    const auto read = ops::read_mode(session);
    session.log().clear();
    // A failed read counts as unknown, which equals neither target below, so the command cannot
    // claim that the module was already in the wanted mode without having read it.
    return read.ok() ? read.value : ops::FirmwareMode::unknown;
}

// The "mode" of the JSON document: the firmware the module runs, the flash builder as unknown.
const char* json_mode(ops::FirmwareMode mode) {
    if (mode == ops::FirmwareMode::normal) return "normal";
    if (mode == ops::FirmwareMode::update) return "update";
    return "unknown";
}

const bool mode_registered = register_command("mode", [](CLI::App& app) -> RunCommand {
    auto* sub = app.add_subcommand("mode", "Show which firmware the module runs, or switch it");
    sub->footer(
        "Without an argument (the console's \"Get Mode\"): finds the first known module and\n"
        "prints \"Fw in Normal mode.\", \"Fw in Boot mode.\" (the update code runs) or\n"
        "\"Fw in unknow mode.\" (sic; also while the flash builder runs), or \"Fail to check\n"
        "fw mode.\" when the module does not answer. With no module found it prints the log\n"
        "that says why.\n"
        "\n"
        "With \"normal\" or \"update\" (the console's \"Set Normal\" and \"Set Update\"): sets\n"
        "the mode bit of the module's firmware header, rewrites its device information,\n"
        "resets it and waits until it is back, then checks the mode bit again. A module\n"
        "already in that mode is left alone. Modules 0x3001 and 0x3009 take the older\n"
        "switch (header reset request). Prints \"Switch the kiv to Normal mode.\" or\n"
        "\"Switch the kiv to Update mode.\" on success, \"Fail to switch to Normal mode.\" or\n"
        "\"Fail to switch to Update mode.\" otherwise.\n"
        "\n"
        "Exit status: 0 success, 1 no module or the command failed, 2 usage error.");
    // Empty means that no target was given, which selects showing over switching. The parser
    // admits only "normal" and "update", so the code below can treat everything but "update" as
    // normal.
    auto target = std::make_shared<std::string>();
    sub->add_option("target", *target, "Mode to switch to; omit to show the current mode")
        ->check(CLI::IsMember({"normal", "update"}));
    return [target](ToolContext& ctx) {
        if (target->empty()) {
            const auto read = ops::read_mode(ctx.session);
            if (!report_outcome(ctx, read.outcome)) return false;
            ctx.result["mode"] = json_mode(read.value);
            return true;
        }
        const bool to_update = *target == "update";
        // Must be read before the switch: afterwards a module that was switched and one that was
        // already there both report the target mode.
        const ops::FirmwareMode before = module_mode(ctx.session);
        // The texts are set just before the work that must not be cut and taken back by the null
        // pair after it. There is no return in between; an early one added here would leave them
        // in force after the switch.
        set_interrupt_texts(to_update ? kFirstToUpdate : kFirstToNormal, kSecond);
        ProgressDisplay progress(ProgressDisplay::Work::mode_switch,
                                 to_update ? "Switching to update mode" : "Switching to normal mode",
                                 ctx.verbose, ctx.out.prefix());
        const bool ok = report_outcome(
            ctx,
            ops::switch_mode(ctx.session, to_update ? ops::ModeTarget::update : ops::ModeTarget::normal));
        // Comes after report_outcome because ctx.error_code is compared here. The second argument
        // tells an interrupted switch apart from one that failed for another reason.
        progress.finish(ok, ctx.error_code == ops::error_name(ops::ErrorCode::interrupted));
        set_interrupt_texts(nullptr, nullptr);
        // With target "update" and a module that was in update mode before, the switch succeeds
        // without changing anything, and this is the only place that says so. A mode that could
        // not be read beforehand gives no message.
        if (ok && before == (to_update ? ops::FirmwareMode::update : ops::FirmwareMode::normal))
            ctx.out.say(std::string("The module was already in ") + (to_update ? "update" : "normal") +
                        " mode; nothing was changed.");
        // Recorded only on success, so the JSON document does not name a mode the module may not
        // have reached.
        if (ok) ctx.result["mode"] = *target;
        return ok;
    };
});

}  // namespace
}  // namespace kiv::tool
