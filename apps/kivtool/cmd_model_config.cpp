// kivtool model-config get|set|bin2txt: the console's "Get Model Config",
// "Set Model Config" and "bin2txt".
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "config/algo_param.hpp"
#include "config/model_cfg_file.hpp"
#include "console/model_cfg_commands.hpp"
#include "platform/path_text.hpp"
#include "terminal_ui.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

struct ModelConfigOptions {
    std::string file = kModelCfgIniName;
    bool show = false;
    std::string record;
};

// A hint about the definition file when it is not there; empty otherwise.
std::string definition_hint() {
    std::error_code ec;
    if (std::filesystem::is_regular_file(algo_param_def_path(), ec)) return {};
    return "The algorithm parameter names must be in " + platform::path_text(algo_param_def_path()) +
           " (UTF-16LE text, one line param_NNNN=name per parameter); the build writes a default there.";
}

const bool model_config_registered = register_command("model-config", [](CLI::App& app) -> RunCommand {
    auto* sub = app.add_subcommand("model-config", "Read or write the module's model configuration file");
    sub->require_subcommand(1);
    sub->footer(
        "The file's sections depend on the module's record version: the layout-1 form\n"
        "(sections \"Public\", \"Customer\", ..., \"Model Information\") for versions 0x100,\n"
        "0x101, 0x112 and 0x113 (with \"UE_Param\"), the sections \"model configuration\"\n"
        "and \"sensor dsp\" for 0x102, and those two with \"algorithm paramter\" for 0x103.\n"
        "The algorithm parameter names come from algo_param_def.ini beside this program.\n"
        "\n"
        "Exit status: 0 success, 1 no module or the command failed, 2 usage error.");
    auto opt = std::make_shared<ModelConfigOptions>();

    auto* get = sub->add_subcommand("get", "Write the module's model configuration into FILE");
    get->footer(
        "The console's \"Get Model Config\": finds the first known module and writes its\n"
        "model configuration into FILE (default model_config.ini in the current\n"
        "directory); for record version 0x113 also the raw 4096-byte record as\n"
        "model_config.bin in FILE's directory (\"Txt2Bin success.\"). Each file is\n"
        "replaced in one step, only by a complete new one: a failed Get leaves a\n"
        "previous FILE as it was. A FILE that is a folder, a device or a FIFO is refused\n"
        "before the module is read. Prints \"Generate model configuration File OK!\", or\n"
        "\"Fail to get model configuration.\" when no new file was written, \"Fail to get\n"
        "model config.\" when no module is found.");
    get->add_option("FILE", opt->file, "The text file to write (default model_config.ini)");
    get->add_flag("--show", opt->show, "Print the file's lines afterwards, as the console's window shows them");

    auto* set = sub->add_subcommand("set", "Write FILE's model configuration into the module");
    set->footer(
        "The console's \"Set Model Config\": finds the first known module, reads its\n"
        "model configuration, lays FILE (default model_config.ini) over it and writes\n"
        "the result back. Keys that are not in the file keep the module's values where\n"
        "the form allows it; a layout-1 key that is missing or holds its reader's\n"
        "sentinel (9999, 255 for byte keys, N/A for texts), a text of more than 19\n"
        "characters, or a version 0x103 file without the \"algorithm paramter\" head,\n"
        "rejects the file and nothing is written. Prints \"Set model configuration File\n"
        "OK!\" or \"Data is error.\".");
    set->add_option("FILE", opt->file, "The text file to apply (default model_config.ini)");

    auto* bin2txt = sub->add_subcommand("bin2txt", "Write a saved record file's text form; no module needed");
    bin2txt->footer(
        "The console's \"bin2txt\", without the module: reads RECORD_FILE (a raw model\n"
        "configuration record such as model_config.bin; a name without \".bin\" gets it\n"
        "added) and writes the record's text form, in the form \"get\" writes for its\n"
        "version, into the file of the same name ending in \".ini\", replacing it in one\n"
        "step. RECORD_FILE must hold exactly 4096 bytes with a known record version;\n"
        "otherwise \"Can't get model config data!\" and the reason, and the text file is\n"
        "left as it was. Prints \"Generate model configuration File OK!\" and the text\n"
        "file's name.");
    bin2txt->add_option("RECORD_FILE", opt->record, "The record file")->required();

    return [opt, get, set, bin2txt](ToolContext& ctx) {
        bool ok = false;
        if (get->parsed()) {
            ctx.ui.set_print_model_config_window(opt->show);
            ctx.form.runner().run(
                [&] { ok = console::get_model_cfg_command(ctx.ui, platform::utf8_path(opt->file)); });
        } else if (set->parsed()) {
            ctx.form.runner().run(
                [&] { ok = console::set_model_cfg_command(ctx.ui, platform::utf8_path(opt->file)); });
        } else if (bin2txt->parsed()) {
            std::filesystem::path text;
            ctx.ui.queue_file(platform::utf8_path(opt->record));
            ctx.form.runner().run([&] { ok = console::bin2txt_command(ctx.ui, false, &text); });
            if (ok) {
                std::printf("%s\n", platform::path_text(text).c_str());
                std::fflush(stdout);
            }
            if (!ok) {
                ctx.hint = definition_hint();
                if (ctx.hint.empty()) ctx.hint = "Check that RECORD_FILE holds a model configuration record.";
            }
            return ok;
        }
        if (!ok && !definition_hint().empty()) ctx.hint = definition_hint();
        return ok;
    };
});

}  // namespace
}  // namespace kiv::tool
