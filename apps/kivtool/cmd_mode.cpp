// kivtool mode [normal|update]: the console's "Get Mode", "Set Normal" and "Set Update".
#include <cstdio>
#include <memory>
#include <string>

#include "console/mode_commands.hpp"
#include "interrupt.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/fw_hdr.hpp"
#include "kivlib/mode_switch.hpp"
#include "log/log.hpp"
#include "progress_display.hpp"
#include "terminal_ui.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

constexpr const char* kFirstToUpdate =
    "Stop requested: a mode switch cannot be cut safely. It finishes, and the module is then in\n"
    "update mode (return it with `kivtool mode normal`). Press Ctrl+C again to abort at once.\n";
constexpr const char* kFirstToNormal =
    "Stop requested: a mode switch cannot be cut safely. It finishes, and the module is then in\n"
    "normal mode. Press Ctrl+C again to abort at once.\n";
constexpr const char* kSecond =
    "Aborting the mode switch: the module may be left in either mode, possibly still restarting.\n"
    "Check it with `kivtool mode` and switch it again.\n";

// The mode the module runs before the switch (0 when it cannot be told); the switch itself says nothing of it.
std::uint32_t module_mode() {
    kiv_dev_id id;
    const kiv_handle handle = kiv_chk_dev(&id);
    if (handle == kInvalidHandle) return 0;
    std::uint32_t mode = 0;
    if (!read_module_mode(handle, id, &mode)) mode = 0;
    kiv_close_dev(handle);
    log_clear();
    return mode;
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
    auto target = std::make_shared<std::string>();
    sub->add_option("target", *target, "Mode to switch to; omit to show the current mode")
        ->check(CLI::IsMember({"normal", "update"}));
    return [target](ToolContext& ctx) {
        bool ok = false;
        if (target->empty()) {
            ctx.form.runner().run([&] { ok = console::get_mode_command(ctx.ui); });
            const std::string& line = ctx.ui.outcome();
            if (ok) ctx.result["mode"] = line == "Fw in Normal mode." ? "normal" : line == "Fw in Boot mode." ? "update" : "unknown";
            return ok;
        }
        const bool to_update = *target == "update";
        const std::uint32_t before = module_mode();
        set_interrupt_texts(to_update ? kFirstToUpdate : kFirstToNormal, kSecond);
        ProgressDisplay progress(ProgressDisplay::Work::mode_switch,
                                 to_update ? "Switching to update mode" : "Switching to normal mode", ctx.verbose);
        ctx.form.runner().run([&] {
            ok = console::switch_mode_command(ctx.ui, to_update ? dev_mode::update : dev_mode::normal);
        });
        progress.finish(ok);
        set_interrupt_texts(nullptr, nullptr);
        if (ok && before == (to_update ? fw_mode::update : fw_mode::normal))
            std::fprintf(stderr, "The module was already in %s mode; nothing was changed.\n", to_update ? "update" : "normal");
        if (ok) ctx.result["mode"] = *target;
        return ok;
    };
});

}  // namespace
}  // namespace kiv::tool
