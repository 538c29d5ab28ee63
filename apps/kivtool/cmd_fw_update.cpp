// kivtool fw-update normal|builder FILE: the console's "FW Update Normal" and
// "FW Update Builder", with a progress bar on a terminal.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "command_report.hpp"
#include "fwupdate/flash_builder_file.hpp"
#include "interrupt.hpp"
#include "ops/firmware_image.hpp"
#include "ops/firmware_update.hpp"
#include "platform/data_file.hpp"
#include "platform/path_text.hpp"
#include "progress_display.hpp"
#include "tool_command.hpp"
#include "update_aftermath.hpp"

namespace kiv::tool {
namespace {

// An empty `flash_builder` means that the option was not given and the data file places apply.
// `type` is "normal" or "builder" once the parse has succeeded, as the option's check lets nothing
// else through.
struct FwUpdateOptions {
    std::string type;
    std::string file;
    bool allow_older = false;
    std::string flash_builder;
};

// Whether `file` is a flash builder file (which is no firmware image).
bool is_flash_builder_file(ops::Session& session, const std::string& file) {
    const bool is =
        ops::inspect_image(session, platform::utf8_path(file), ops::ImageKind::flash_builder).ok();
    // Clears the whole session log, not just what the look added, so call this only when the
    // update's own entries are no longer needed.
    session.log().clear();  // what the look logged is no part of the update's log
    return is;
}

// The hint after a failed update, from its outcome; the refusals of the
// image file say everything in it, without the loader's log.
void explain_failure(ToolContext& ctx, const FwUpdateOptions& opt, const ops::Outcome& outcome) {
    if (outcome.error == ops::ErrorCode::image_invalid && is_flash_builder_file(ctx.session, opt.file)) {
        ctx.fail(outcome.error, opt.file + " is a flash builder file, not a firmware image.");
        ctx.hint =
            "Give a firmware image as FILE; a flash layout update takes the flash builder with\n"
            "`" +
            ctx.command_line("fw-update builder IMAGE --flash-builder " + shell_word(opt.file)) + "`.";
        return;
    }
    using ops::ErrorCode;
    switch (outcome.error) {
        case ErrorCode::file_unreadable:
            // Before the update ran (no `next` yet) it was the image file.
            if (outcome.next.empty()) ctx.hint = "The image file cannot be read: " + outcome.message + ".";
            break;
        case ErrorCode::image_invalid:
            ctx.hint = "Check that " + opt.file +
                       " is a firmware image for this module; `kivtool image-info " + shell_word(opt.file) +
                       "` says what it holds.";
            break;
        case ErrorCode::image_for_other_module:
            // The same update again cannot succeed: another image is needed.
            ctx.hint = "Give an image made for this module; `kivtool image-info " + shell_word(opt.file) +
                       "` shows which module " + opt.file + " is for.";
            break;
        case ErrorCode::image_older:
            ctx.hint = "Give --allow-older to install the older normal code anyway.";
            break;
        default:
            break;
    }
    std::error_code ec;
    if (opt.type == "builder" && !opt.flash_builder.empty()) {
        if (!std::filesystem::exists(platform::utf8_path(opt.flash_builder), ec))
            ctx.hint =
                "The flash builder file " + opt.flash_builder + " given with --flash-builder is missing.";
    } else if (opt.type == "builder" && !std::filesystem::exists(flash_builder_path(), ec))
        ctx.hint = "The flash builder file must be " + platform::data_file_places(kFlashBuilderFileName) +
                   ", or named with --flash-builder FILE; `kivimage flash-builder` makes one for the\n"
                   "simulated module.";
}

// The normal code before and after a successful update; the same version again is said so.
void say_versions(ToolOutput& out, const ops::Outcome& outcome) {
    // Without versions read after the update there is nothing to compare, and nothing is said.
    if (!outcome.versions_after) return;
    const std::string& after = outcome.versions_after->normal;
    // Three cases: no version known from before gives "now 1.1", the same version on both sides
    // gives "1.1 installed again", and different ones give "1.0 -> 1.1".
    if (!outcome.versions_before)
        out.say("Normal code now " + after + ".");
    else if (outcome.versions_before->normal == after)
        out.say("Normal code " + after + " installed again: the module already ran this version.");
    else
        out.say("Normal code " + outcome.versions_before->normal + " -> " + after + ".");
}

const bool fw_update_registered = register_command("fw-update", [](CLI::App& app) -> RunCommand {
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
        "kiv_flashbuilder_r6.bin (skipped when the module already runs it; see DATA FILES\n"
        "below), has it write the image's header copy, version string, model\n"
        "configuration, calibration table, update code and boot loader and check them\n"
        "with one CRC, then installs the image's normal code. Not for product 0x3001.\n"
        "A module whose update code is older than 2.3.1311.2 also needs the default\n"
        "model configuration table of its generation in the same places\n"
        "(kiv_default_model_cfg_v1_0_2.bin, _v1_1.bin or _v1_2.bin, see README.md);\n"
        "without it nothing is written. With --sim built-in placeholders stand in.\n"
        "\n"
        "An image whose normal code is older than the module's is refused before\n"
        "anything is written, unless --allow-older is given.\n"
        "\n"
        "Prints \"Update kiv firmware done.\" or \"Fail to update kiv firmware.\". On a\n"
        "terminal a progress bar with the current step is drawn on stderr; the code\n"
        "write moves it chunk by chunk (step lines and one per 5 % when stderr is not\n"
        "a terminal; none with -v, which shows the whole log).\n"
        "\n"
        "Ctrl+C (SIGINT) or SIGTERM does not cut a step: the first says what state the\n"
        "module would be left in and stops the update at its next safe point, a second\n"
        "aborts at once. After an interrupted or failed update the last lines say in\n"
        "which mode the module was left and what to run next.\n"
        "\n"
        "With --sim: make an image with `kivimage full IMAGE` (it matches the default\n"
        "simulated module), and for \"builder\" a flash builder file with\n"
        "`kivimage flash-builder DIR/kiv_flashbuilder_r6.bin` and KIVTOOLS_DATA_DIR=DIR.\n"
        "Use --sim-state FILE to keep the updated module for a following `version`.\n"
        "\n"
        "DATA FILES: the flash builder (unless --flash-builder names it) and the tables\n"
        "are looked for beside this\n"
        "program, then in ../share/kivtools relative to its folder, then in the folder\n"
        "the environment variable KIVTOOLS_DATA_DIR names.\n"
        "\n"
        "Exit status: 0 success, 1 no module or the update failed, 2 usage error.");
    auto opt = std::make_shared<FwUpdateOptions>();
    sub->add_option("type", opt->type, "normal: the normal code only; builder: the whole flash layout")
        ->required()
        ->check(CLI::IsMember({"normal", "builder"}));
    sub->add_option("FILE", opt->file, "The firmware image file")->required();
    sub->add_flag("--allow-older", opt->allow_older,
                  "Install an image whose normal code is older than the module's");
    sub->add_option("--flash-builder", opt->flash_builder,
                    "The flash builder file for \"builder\" (default: kiv_flashbuilder_r6.bin among\n"
                    "the data files, see below)")
        ->type_name("FILE");
    declare_command_files(sub, [opt] {
        return std::vector<CommandFile>{
            {"the image file (" + opt->file + ")", opt->file, false},
            {"the flash builder (--flash-builder " + opt->flash_builder + ")", opt->flash_builder, false}};
    });
    return [opt](ToolContext& ctx) {
        const ops::UpdateKind kind =
            opt->type == "builder" ? ops::UpdateKind::flash_layout : ops::UpdateKind::normal_code;
        const std::string again = ctx.command_line("fw-update " + opt->type + " " + shell_word(opt->file));
        // What a stop request would leave follows the update's steps.
        set_interrupt_texts(stop_texts(0).first, stop_texts(0).second);
        const ProgressSink outer = set_progress_sink([](const ProgressEvent& e) {
            if (e.kind != ProgressEvent::Kind::step) return;
            const StopTexts texts = stop_texts(e.step);
            set_interrupt_texts(texts.first, texts.second);
        });
        ops::Outcome outcome;
        {
            ProgressDisplay display(ProgressDisplay::Work::update, "Starting", ctx.verbose, ctx.out.prefix());
            outcome = ops::update_firmware(ctx.session, kind, platform::utf8_path(opt->file),
                                           {.allow_older = opt->allow_older,
                                            .ask_mode_after_failure = true,
                                            .flash_builder = platform::utf8_path(opt->flash_builder)});
            display.finish(outcome.ok(), outcome.error == ops::ErrorCode::interrupted);
        }
        set_progress_sink(outer);
        set_interrupt_texts(nullptr, nullptr);
        const bool ok = report_outcome(ctx, outcome);
        if (ok) {
            say_versions(ctx.out, outcome);
            return true;
        }

        explain_failure(ctx, *opt, outcome);
        const bool stopped = outcome.error == ops::ErrorCode::interrupted;
        // Once the update ran, say where it left the module.
        if (!outcome.next.empty()) {
            ctx.left_in = left_in_text(outcome.left_in, again, stopped, ctx.module_options);
            ctx.next_command = next_command_after(outcome.left_in, again, ctx.module_options);
        } else {
            ctx.next_command.clear();
        }
        if (stopped) {
            ctx.result["interrupted"] = true;
            // A module restarting when the work was aborted is off the bus for a while: no cable hint.
            if (ctx.hint.empty()) ctx.hint = "The update was interrupted.";
        }
        return false;
    };
});

}  // namespace
}  // namespace kiv::tool
