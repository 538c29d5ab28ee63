// kivtool cali get|set|diff: the console's "Get Cali" and "Set Cali" with a file
// of the operator's choice, the record as read saved and restored, and what a
// Set would change (cali_tool.cpp).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cali_tool.hpp"
#include "command_report.hpp"
#include "file_names.hpp"
#include "codec/bytes.hpp"
#include "config/cali_file.hpp"
#include "interrupt.hpp"
#include "ops/calibration.hpp"
#include "platform/input_file.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "platform/profile_file.hpp"
#include "platform/stop_request.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

namespace fs = std::filesystem;

// One object serves both `get` and `set`, and `raw` changes its direction with the command: `get`
// writes the record to that file, `set` reads it from there. An empty `raw` or `backup` means that
// the option was not given.
struct CaliOptions {
    std::string file = std::string(kCaliInfoFileName);
    std::string raw;
    std::string backup;
    bool show = false;
};

// What a signal during a Set prints: the first one stops it only before it writes.
constexpr const char* kFirstStop =
    "Stopping: the calibration Set ends before it writes to the module; a write already begun is\n"
    "finished and checked first. A second Ctrl+C aborts it, which may leave the record incomplete.\n";
constexpr const char* kSecondStop =
    "Aborting: the module's calibration record may be left incomplete; the backup restores it.\n";

// A record saved by `cali get --raw`: at most 8192 bytes, from a regular file
// (a link to one counts), checked before it is opened.
std::optional<std::vector<std::uint8_t>> read_saved_record(const fs::path& file, std::string& why) {
    const platform::InputFilePtr in = platform::open_input_file(file, &why);
    if (!in) return std::nullopt;
    // One byte more than a record may have, so that an oversized file shows without asking for its
    // size: 8192 bytes fit, while a longer file fills all 8193 and is refused below.
    std::vector<std::uint8_t> bytes(kCaliInfoSize + 1);
    // Shrinks the buffer to what was read. An empty or short file is no error here and comes back
    // as it is; whether the length suits the module is not decided in this function.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in.get()));
    // A read error also ends fread early, so without this test a partly read file would pass for a
    // short record.
    if (std::ferror(in.get())) {
        why = "cannot read " + platform::path_text(file);
        return std::nullopt;
    }
    if (bytes.size() > kCaliInfoSize) {
        why = platform::path_text(file) + " is larger than a calibration record (8192 bytes)";
        return std::nullopt;
    }
    return bytes;
}

// The file's lines, as the console's message window shows them.
void print_file(ToolContext& ctx, const fs::path& file) {
    // Reads the file back from disk, so what is shown is what was written and not a copy in
    // memory.
    for (const std::string& line : platform::ProfileFile(file).lines()) ctx.out.print_line(line);
}

bool run_get(ToolContext& ctx, const CaliOptions& opt) {
    const char* hint = "Check that the folder of the files exists and is writable.";
    std::string error;
    const fs::path file = platform::utf8_path(opt.file);
    const fs::path raw = platform::utf8_path(opt.raw);
    if (!raw.empty() && platform::same_file(file, raw)) {
        return ctx.refuse(ops::ErrorCode::file_does_not_fit,
                          "The calibration file and the saved record would be one file: " + opt.file);
    }
    for (const fs::path& target : {file, raw}) {
        if (target.empty()) continue;
        if (!platform::check_output_target(target, &error)) {
            ctx.hint = hint;
            return ctx.refuse(ops::ErrorCode::io_error, "Nothing read from the module: " + error);
        }
    }
    const auto got = ops::get_calibration(ctx.session, file, raw);
    report_outcome(ctx, got.outcome);
    if (got.value.file_written) {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec))
            ctx.out.outcome_memo().append_line("Fail to get calibrated file.\r\n");
        else if (opt.show)
            print_file(ctx, file);
    }
    const std::optional<kiv_cali_info>& record = got.value.record;
    if (got.value.raw_saved) {
        ctx.result["raw"] = full_path_text(raw);
        if (!ctx.json)
            std::printf("Saved the record as read (version %u, length %u) to %s\n",
                        static_cast<unsigned>((*record)[cali_off::version]),
                        static_cast<unsigned>(codec::get_u16le(*record, cali_off::length)),
                        full_path_text(raw).c_str());
    } else if (!raw.empty() && record) {
        ctx.refuse(got.outcome.error, got.outcome.message);
        ctx.hint = hint;
    }
    if (got.value.file_written && record) {
        const std::uint8_t version = (*record)[cali_off::version];
        const std::string form(cali_form_name(cali_form_of_version(version)));
        ctx.result["file"] = full_path_text(file);
        ctx.result["record_version"] = version;
        ctx.result["form"] = form;
        if (!ctx.json)
            std::printf("Wrote the calibration (record version %u, %s form) to %s\n",
                        static_cast<unsigned>(version), form.c_str(), full_path_text(file).c_str());
    }
    std::fflush(stdout);
    return got.ok();
}

// What the Set left: the backup (stdout and --json), and after a failure what
// the module may hold and how to put its record back.
void report_set(ToolContext& ctx, const ops::Result<ops::RecordWrite>& set) {
    const bool ok = set.ok();
    if (!set.value.backup.empty()) {
        const std::string backup = full_path_text(set.value.backup);
        ctx.result["backup"] = backup;
        if (!ctx.json)
            ctx.out.print_text("Saved the module's calibration record as read to %s\n", backup.c_str());
        if (!ok && set.value.write_began) {
            ctx.next_command = ctx.command_line("cali set --raw " + shell_word(backup));
            ctx.left_in = "The module's calibration record may be incomplete. " + backup +
                          " holds it as it was; restore it with:\n  " + ctx.next_command;
        }
    }
    if (set.outcome.error == ops::ErrorCode::interrupted && !set.value.write_began)
        ctx.hint = "The Set was stopped before it wrote anything: the module's calibration is as it was.";
    if (ok && platform::stop_level() != platform::StopLevel::none)
        ctx.out.say(
            "The stop request came while the record was being written: the write and the module's "
            "check were finished first.");
    std::fflush(stdout);
}

// The backup named with --backup: never the file it protects, and a place that can be written.
bool backup_target_usable(ToolContext& ctx, const CaliOptions& opt) {
    if (opt.backup.empty()) return true;
    const fs::path backup = platform::utf8_path(opt.backup);
    const fs::path source = platform::utf8_path(opt.raw.empty() ? opt.file : opt.raw);
    std::string error;
    if (platform::same_file(backup, source)) {
        return ctx.refuse(ops::ErrorCode::file_does_not_fit,
                          "Nothing written to the module: the backup would replace " +
                              platform::path_text(source) + " itself.");
    }
    if (!platform::check_output_target(backup, &error)) {
        ctx.hint = "Name a backup file in a folder that exists and is writable, or leave out --backup.";
        return ctx.refuse(ops::ErrorCode::io_error,
                          "Nothing written to the module: the backup cannot be written: " + error);
    }
    return true;
}

bool run_set(ToolContext& ctx, const CaliOptions& opt) {
    std::string why;
    const fs::path file = platform::utf8_path(opt.file);
    std::optional<std::vector<std::uint8_t>> saved;
    if (!opt.raw.empty()) {
        saved = read_saved_record(platform::utf8_path(opt.raw), why);
        if (!saved) {
            ctx.hint = "Give a record saved by `kivtool cali get --raw FILE` or a Set's backup.";
            return ctx.refuse(ops::ErrorCode::file_does_not_fit, "Nothing written to the module: " + why);
        }
    } else if (!cali_file_usable(ctx, file, "Nothing written to the module")) {
        return false;
    }
    if (!backup_target_usable(ctx, opt)) return false;
    const ops::BackupChoice backup{platform::utf8_path(opt.backup), {}};
    set_interrupt_texts(kFirstStop, kSecondStop);
    const auto set = saved ? ops::restore_calibration(ctx.session, *saved, backup)
                           : ops::set_calibration(ctx.session, file, backup);
    set_interrupt_texts(nullptr, nullptr);
    // The console's box for a file the module's record cannot take.
    if (set.value.file_refused) ctx.out.print_line("File Error: Please confirm file again");
    report_warnings(ctx, set.value.warnings);
    report_outcome(ctx, set.outcome);
    report_set(ctx, set);
    return set.ok();
}

const bool cali_registered = register_command("cali", [](CLI::App& app) -> RunCommand {
    auto* cali = app.add_subcommand(
        "cali",
        "Read the module's calibration into a file, write a file back, or see what that would change");
    cali->require_subcommand(1);
    cali->footer(
        "The file's form follows the module's calibration record version: record\n"
        "versions 5 and 6 give a text file of numbers (point tables, camera values,\n"
        "matrix, register entries, one group a line), versions 9 and 10 an INI file\n"
        "with the section [calibration]. Floats are written with a decimal point;\n"
        "a decimal comma is read as well.");

    auto opt = std::make_shared<CaliOptions>();
    auto* get =
        cali->add_subcommand("get", "Read the module's calibration into FILE (the console's \"Get Cali\")");
    get->add_option("FILE", opt->file, "The calibration file (default cali_info.txt in this folder)");
    get->add_option("--raw", opt->raw,
                    "Also save the record exactly as read from the module, for `cali set --raw`")
        ->type_name("RAW");
    get->add_flag("--show", opt->show, "Print the file's lines, as the console's message window shows them");
    get->footer(
        "FILE is replaced in one step, only by a complete new file; after a failed read\n"
        "a previous FILE stays as it was and is not shown. Prints\n"
        "\"Get calibrated data done.\" and the file's path and form, or \"Fail to get\n"
        "version string.\" (the console's words for any failure of the read or the\n"
        "file) and \"Fail to get calibrated file.\" when there is no file;\n"
        "\"Fail to get calibrated data.\" when no module is found. A record that is\n"
        "read but has no file form (version 8) is still saved with --raw, which\n"
        "replaces RAW in one step.\n"
        "\n"
        "Exit status: 0 success, 1 no module or the command failed, 2 usage error.");

    auto* set = cali->add_subcommand("set",
                                     "Write FILE over the module's calibration and have the module verify it "
                                     "(the console's \"Set Cali\")");
    auto* set_file =
        set->add_option("FILE", opt->file, "The calibration file (default cali_info.txt in this folder)");
    set->add_option("--raw", opt->raw,
                    "Write back a record saved by `cali get --raw`, or a Set's backup, instead of a\n"
                    "file; its length and version must be those of the module's record")
        ->type_name("RAW")
        ->excludes(set_file);
    set->add_option("--backup", opt->backup,
                    "Save the module's record as read to BACKUP before writing (default: a new\n"
                    "file in the folder backups beside FILE, or in this folder with --raw)")
        ->type_name("BACKUP");
    set->footer(
        "FILE must be a calibration file in the form the module's record version is\n"
        "read in (text for versions 5 and 6, INI for 9 and 10): a file of neither form\n"
        "(empty, binary, anything else) is refused before the module is asked, one of\n"
        "the other form once the version is known; nothing is written then. A record\n"
        "of version 5 is read only. A value the record cannot hold as written (abc or\n"
        "99999999 for a 16-bit value, enabel,360 for a setting) is refused the same way,\n"
        "naming the file, the line, the key, the value and what the key takes; a key\n"
        "the Set does not write (an edited version) is warned of on stderr.\n"
        "The module's record is read and the file laid over it: a key missing from an\n"
        "INI file keeps the module's value (a warning is logged), except a camera\n"
        "setting, which counts as disabled with value 0; only the register entries of\n"
        "settings that change are rewritten. The text form gives every value; a float\n"
        "whose six decimals are those Get wrote keeps the module's exact value.\n"
        "Before the first write the record as read is saved (see --backup; the name\n"
        "says module, record version and time) and the path printed; without the\n"
        "backup nothing is written. `cali set --raw BACKUP` puts it back.\n"
        "Prints \"Set Calibration Done.\" once the module has verified the record's\n"
        "checksum, else \"Fail to set calibrated data.\" and what the program logged.\n"
        "Ctrl+C before the write stops the Set with nothing written; during the write it\n"
        "lets the write and its check finish; a second Ctrl+C aborts, and the program\n"
        "then says to restore the backup. See also `cali diff`.\n"
        "\n"
        "Exit status: 0 success, 1 no module or the command failed, 2 usage error.");

    declare_command_files(get, [opt] {
        return std::vector<CommandFile>{{"the calibration file (" + opt->file + ")", opt->file, true},
                                        {"the saved record (--raw " + opt->raw + ")", opt->raw, true}};
    });
    declare_command_files(set, [opt] {
        return std::vector<CommandFile>{
            opt->raw.empty() ? CommandFile{"the calibration file (" + opt->file + ")", opt->file, false}
                             : CommandFile{"the saved record (--raw " + opt->raw + ")", opt->raw, false},
            {"the backup (--backup " + opt->backup + ")", opt->backup, true}};
    });

    const DefinedCommand diff = define_cali_diff(*cali);
    return [opt, get, set, diff](ToolContext& ctx) {
        if (get->parsed()) return run_get(ctx, *opt);
        if (set->parsed()) return run_set(ctx, *opt);
        if (diff.subcommand->parsed()) return diff.run(ctx);
        return false;
    };
});

}  // namespace
}  // namespace kiv::tool
