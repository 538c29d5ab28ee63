// kivtool model-config get|set|diff|bin2txt: the console's "Get Model Config",
// "Set Model Config" and "bin2txt", the record saved as read and restored,
// and what a Set would change (model_config_runs.cpp runs them).
#include <memory>
#include <string>

#include "config/model_cfg_file.hpp"
#include "model_config_runs.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

const bool model_config_registered = register_command("model-config", [](CLI::App& app) -> RunCommand {
    auto* sub = app.add_subcommand("model-config", "Read or write the module's model configuration file");
    sub->require_subcommand(1);
    sub->footer(
        "The file's sections depend on the module's record version: the layout-1 form\n"
        "(sections \"Public\", \"Customer\", ..., \"Model Information\") for versions 0x100,\n"
        "0x101, 0x112 and 0x113 (with \"UE_Param\"), the sections \"model configuration\"\n"
        "and \"sensor dsp\" for 0x102, and those two with \"algorithm paramter\" for 0x103.\n"
        "The algorithm parameter names come from algo_param_def.ini, looked for beside\n"
        "this program, then in ../share/kivtools relative to its folder, then in the\n"
        "folder KIVTOOLS_DATA_DIR names. The build puts a placeholder beside the program\n"
        "(the package in share/kivtools), whose names are guesses: with it a Get warns,\n"
        "and a Set of a version 0x102 module is refused, until the product's file is there\n"
        "(on the simulated module, --sim, the placeholder is used as it is).\n"
        "\n"
        "Every Set first saves the module's record as read (4096 bytes) in a backup file;\n"
        "`kivtool model-config set --raw BACKUP` writes it back.\n"
        "\n"
        "Exit status: 0 success, 1 no module or the command failed, 2 usage error.");
    auto opt = std::make_shared<ModelConfigOptions>();
    opt->file = kModelCfgIniName;

    auto* get = sub->add_subcommand("get", "Write the module's model configuration into FILE");
    get->footer(
        "The console's \"Get Model Config\": finds the first known module and writes its\n"
        "model configuration into FILE (default model_config.ini in the current\n"
        "directory); for record version 0x113 also the raw 4096-byte record in FILE's\n"
        "directory, named after FILE with \".bin\" (mc.ini: mc.bin; mc.bin: mc.bin.bin;\n"
        "\"Txt2Bin success.\" and then the paths of both files). Each file is\n"
        "replaced in one step, only by a complete new one: a failed Get leaves a\n"
        "previous FILE as it was. A FILE that is a folder, a device or a FIFO is refused\n"
        "before the module is read. Prints \"Generate model configuration File OK!\", or\n"
        "\"Fail to get model configuration.\" when no new file was written, \"Fail to get\n"
        "model config.\" when no module is found.\n"
        "With --raw RAW the record exactly as read (4096 bytes, every version) is saved\n"
        "to RAW as well, before FILE is written (--json: \"raw\", \"record_version\");\n"
        "`model-config set --raw RAW` writes it back.");
    get->add_option("FILE", opt->file, "The text file to write (default model_config.ini)");
    get->add_flag("--show", opt->show,
                  "Print the file's lines afterwards, as the console's window shows them");
    get->add_option("--raw", opt->raw, "Also save the record exactly as read, for `model-config set --raw`")
        ->type_name("RAW");

    auto* set = sub->add_subcommand("set", "Write FILE's model configuration into the module");
    auto* set_file = set->add_option("FILE", opt->file, "The text file to apply (default model_config.ini)");
    set->add_option("--raw", opt->raw,
                    "Write back a record saved as read (`model-config get --raw`, or a Set's backup)\n"
                    "instead of a file; its version and length must be those of the module's record")
        ->type_name("RAW")
        ->excludes(set_file);
    set->add_option("--backup", opt->backup,
                    "Save the module's record before the write to BACKUP instead of a new file in\n"
                    "the folder \"backups\" beside FILE (beside RAW)")
        ->type_name("BACKUP");
    set->footer(
        "The console's \"Set Model Config\": finds the first known module, reads its\n"
        "model configuration, lays FILE (default model_config.ini) over it and writes\n"
        "the result back. Keys that are not in the file keep the module's values where\n"
        "the form allows it; a layout-1 key that is missing or holds its reader's\n"
        "sentinel (9999, 255 for byte keys, N/A for texts), a text of more than 19\n"
        "characters, or a version 0x103 file without the \"algorithm paramter\" head,\n"
        "rejects the file and nothing is written. So does a value its field would hold\n"
        "as another (\"3x0\", 70000 for two bytes, \"enabel,1\"): stderr names the file,\n"
        "the line, the key, the value and what the key takes. A key the Set does not\n"
        "write (an edited pid) and a name written cut to 19 characters are warned of\n"
        "on stderr (--json: \"warnings\"). So does a file that is no INI file\n"
        "(empty, binary, without a section: before the module is asked anything) or\n"
        "that has none of the sections the module's record version is read from. A\n"
        "module whose normal code is older than 2.2.1103.1 writes only 305 bytes: a\n"
        "record of another version than 0x101 is refused there.\n"
        "\n"
        "Before the first write the module's record is saved, exactly as read, in a new\n"
        "file in \"backups\" beside FILE (or BACKUP); the Set does not start when that\n"
        "fails. Prints where it went (--json: \"backup\"), then \"Set model configuration\n"
        "File OK!\" or \"Data is error.\".\n"
        "\n"
        "Ctrl-C (or SIGTERM) before the first write stops the Set there, nothing\n"
        "written; once the write has begun it finishes with the module's check, and only\n"
        "a second Ctrl-C aborts it: the module's record may then be incomplete, and the\n"
        "program names the backup and the command that writes it back.");

    auto* diff = sub->add_subcommand("diff", "Show what a Set of FILE would change; nothing is written");
    diff->add_option("FILE", opt->file, "The text file to compare (default model_config.ini)");
    diff->footer(
        "Reads the module's record, lays FILE over it as a Set would and prints every\n"
        "field whose value would change, one line each:\n"
        "  SECTION/KEY: MODULE'S VALUE -> VALUE AFTER THE SET\n"
        "in the file's order and text forms, or \"No change: ...\". A file as Get wrote it\n"
        "shows nothing, unless the Set itself changes something (a version 0x103 record\n"
        "is sent with record version 1.3 and algorithm block version 2.0; the older\n"
        "firmware writes 0xFF behind the first 305 bytes of a version 0x101 record). Then\n"
        "each edited key a Set would not write (\"Exposure time\", pid, a misspelt key):\n"
        "  SECTION/KEY=VALUE is not written: WHY\n"
        "The file is refused as the Set refuses it. --json gives \"changes\": a list of\n"
        "{\"field\" (\"SECTION/KEY\"), \"module\", \"file\", \"written\"} (\"why\" for a key not\n"
        "written), as `cali diff` gives them, and \"record_version\".");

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

    declare_command_files(get, [opt] { return model_config_get_files(*opt); });
    declare_command_files(set, [opt] { return model_config_set_files(*opt); });
    declare_command_files(diff, [opt] { return model_config_diff_files(*opt); });
    declare_command_files(bin2txt, [opt] { return model_config_bin2txt_files(*opt); });

    return [opt, get, set, diff, bin2txt](ToolContext& ctx) {
        if (get->parsed()) return run_model_config_get(ctx, *opt);
        if (set->parsed()) return run_model_config_set(ctx, *opt);
        if (diff->parsed()) return run_model_config_diff(ctx, *opt);
        if (bin2txt->parsed()) return run_model_config_bin2txt(ctx, *opt);
        return false;
    };
});

}  // namespace
}  // namespace kiv::tool
