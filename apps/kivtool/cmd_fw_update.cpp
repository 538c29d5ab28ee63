// kivtool fw-update normal|builder FILE: the console's "FW Update Normal" and
// "FW Update Builder", with a progress bar on a terminal.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "console/fw_update_command.hpp"
#include "fwupdate/flash_builder_file.hpp"
#include "fwupdate/update_progress.hpp"
#include "platform/debug_output.hpp"
#include "terminal_ui.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

struct FwUpdateOptions {
    std::string type;
    std::string file;
};

// Shows the update's progress on stderr while the command runs: a bar redrawn
// in place on a terminal, one line per step otherwise. It watches the log on
// its way to the debug output and passes every message on unchanged.
class ProgressDisplay {
public:
    ProgressDisplay(bool bar, bool lines) : bar_(bar), lines_(lines), previous_(platform::debug_sink()) {
        platform::set_debug_sink([this](std::string_view message) {
            if (previous_) previous_(message);
            if (progress_.feed(message)) show();
        });
    }
    ~ProgressDisplay() { platform::set_debug_sink(previous_); }
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // The update returned: the last state, and the bar's line ended.
    void finish(bool ok) {
        progress_.finish(ok);
        show();
        if (bar_) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    void show() {
        const int percent = static_cast<int>(std::floor(progress_.fraction() * 100.0));
        if (bar_) {
            constexpr int kWidth = 30;
            const int filled = percent * kWidth / 100;
            std::fprintf(stderr, "\r[%s%s] %3d%%  %s\033[K", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                         std::string(static_cast<std::size_t>(kWidth - filled), '-').c_str(), percent,
                         progress_.step().c_str());
            std::fflush(stderr);
        } else if (lines_ && progress_.step() != last_step_) {
            std::fprintf(stderr, "[%3d%%] %s\n", percent, progress_.step().c_str());
        }
        last_step_ = progress_.step();
    }

    bool bar_;
    bool lines_;
    platform::DebugSink previous_;
    UpdateProgress progress_;
    std::string last_step_;
};

const bool registered = register_command("fw-update", [](CLI::App& app) -> RunCommand {
    auto* sub = app.add_subcommand("fw-update", "Program new firmware from an image file");
    sub->footer(
        "\"normal\" (the console's \"FW Update Normal\"): loads FILE, checks every region\n"
        "against its CRC and the image's model configuration against the module's\n"
        "identifiers, then puts the image's normal code into the module: update mode,\n"
        "the module's version-string record patched with the image's normal code\n"
        "version, the code written and verified by the module, back to normal mode.\n"
        "The module's firmware decides the procedure. The module with product 0x3001\n"
        "takes a legacy image.\n"
        "\n"
        "\"builder\" (\"FW Update Builder\"): first installs the flash builder from\n"
        "kiv_flashbuilder_r6.bin beside this program (skipped when the module already\n"
        "runs it), has it write the image's header copy, version string, model\n"
        "configuration, calibration table, update code and boot loader and check them\n"
        "with one CRC, then installs the image's normal code. Not for product 0x3001.\n"
        "A module whose update code is older than 2.3.1311.2 also needs the default\n"
        "model configuration table of its generation beside this program\n"
        "(kiv_default_model_cfg_v1_0_2.bin, _v1_1.bin or _v1_2.bin, see README.md);\n"
        "without it nothing is written. With --sim built-in placeholders stand in.\n"
        "\n"
        "Prints \"Update kiv firmware done.\" or \"Fail to update kiv firmware.\". On a\n"
        "terminal a progress bar with the current step is drawn on stderr (plain step\n"
        "lines when stderr is not a terminal; none with -v, which shows the whole log).\n"
        "\n"
        "With --sim: make an image with `kivimage full IMAGE` (it matches the default\n"
        "simulated module), and for \"builder\" a flash builder file with\n"
        "`kivimage flash-builder \"$(dirname \"$(command -v kivtool)\")/kiv_flashbuilder_r6.bin\"`.\n"
        "Use --sim-state FILE to keep the updated module for a following `version`.\n"
        "\n"
        "Exit status: 0 success, 1 no module or the update failed, 2 usage error.");
    auto opt = std::make_shared<FwUpdateOptions>();
    sub->add_option("type", opt->type, "normal: the normal code only; builder: the whole flash layout")
        ->required()
        ->check(CLI::IsMember({"normal", "builder"}));
    sub->add_option("FILE", opt->file, "The firmware image file")->required();
    return [opt](ToolContext& ctx) {
        ctx.ui.queue_file(opt->file);
        const bool terminal = ::isatty(::fileno(stderr)) != 0;
        ProgressDisplay display(terminal && !ctx.verbose, !terminal && !ctx.verbose);
        const char* sender = opt->type == "builder" ? "Button15" : "Button8";
        bool ok = false;
        ctx.form.runner().run([&] {
            ok = console::fw_update_command(ctx.ui, sender, [&](bool result) { display.finish(result); });
        });
        std::error_code ec;
        if (!ok && opt->type == "builder" && !std::filesystem::exists(flash_builder_path(), ec))
            ctx.hint = "The flash builder file must be " + flash_builder_path().string() +
                       "; `kivimage flash-builder` makes one for the simulated module.";
        return ok;
    };
});

}  // namespace
}  // namespace kiv::tool
