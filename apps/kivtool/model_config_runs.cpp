/*
 * Runs the get, set, diff and bin2txt subcommands on model configuration records, in a module or
 * in files. Each run function turns its option strings into paths, leaves the work to one ops
 * call, and turns the returned Result into text, JSON fields and hints in the ToolContext. A Set
 * has two routes, from a text file or from a saved raw record; both share the interrupt texts, the
 * choice of backup and report_set. Clashing file names are refused ahead of the ops call, while
 * the module and the files are still untouched.
 */
#include "model_config_runs.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "config/algo_param.hpp"
#include "config/algo_param_section.hpp"
#include "config/model_cfg.hpp"
#include "config/model_cfg_file.hpp"
#include "config/model_cfg_set.hpp"
#include "command_report.hpp"
#include "file_names.hpp"
#include "interrupt.hpp"
#include "ops/model_config.hpp"
#include "platform/data_file.hpp"
#include "platform/input_file.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "platform/profile_file.hpp"
#include "platform/stop_request.hpp"

namespace kiv::tool {
namespace {

namespace fs = std::filesystem;

// Both texts are in force only between the paired set_interrupt_texts calls around a Set or a
// restore. Their wording matches the cases of report_set, which tells a stop before the first
// write from an abort during one; change them together.
constexpr const char* kStopFirst =
    "Stopping: the Set ends before its first write; a write that has begun finishes with its check.\n"
    "Press Ctrl-C again to abort it (the module's record may then be incomplete).\n";
constexpr const char* kStopSecond =
    "Aborting: the module's record may be incomplete; the backup written before the Set restores it.\n";

// Two of the command's files that are one: the later write would replace what the earlier holds.
bool refuse_one_file(ToolContext& ctx, const char* first, const std::string& a, const char* second,
                     const std::string& b) {
    // An option that was not given is an empty string and clashes with nothing; testing for it
    // first also keeps empty paths away from same_file.
    if (a.empty() || b.empty() || !platform::same_file(platform::utf8_path(a), platform::utf8_path(b)))
        return false;
    ctx.refuse(ops::ErrorCode::file_does_not_fit, std::string("Nothing done: the ") + first + " and the " +
                                                      second + " would be one file, " + a + ".");
    ctx.hint = "Give them different names.";
    // True means refused, the opposite sense of the run functions' result: the caller returns
    // false on it, with the refusal and the hint already in ctx.
    return true;
}

// Where a Get of `file` saves a version 0x113 record: beside it, named after
// it ("mc.ini": "mc.bin"), so that the files of two modules stay apart.
fs::path record_file_beside(const fs::path& file) {
    fs::path bin = file;
    // Replacing the extension of "mc.bin" would give "mc.bin" again and the record would overwrite
    // the text file, so here the suffix is appended: "mc.bin.bin". A name without an extension,
    // "mc", becomes "mc.bin".
    if (bin.extension() == ".bin")
        bin += ".bin";
    else
        bin.replace_extension(".bin");
    return bin;
}

std::string version_text(std::uint16_t version) {
    char text[16];
    // Pads to at least three hex digits, so 0x12 reads "0x012"; a 16-bit value needs at most "0x"
    // and four digits, well within the buffer.
    std::snprintf(text, sizeof text, "0x%03x", static_cast<unsigned>(version));
    return text;
}

// A hint about the definition file when it is not there; empty otherwise.
std::string definition_hint() {
    std::error_code ec;
    // The error_code overload does not throw: a path that cannot be examined counts as not there,
    // and the hint is given.
    if (fs::is_regular_file(algo_param_def_path(), ec)) return {};
    return "The algorithm parameter names must be in " + platform::data_file_places(kAlgoParamDefFileName) +
           " (UTF-16LE or UTF-8 text, one line param_NNNN=name per parameter); the build writes a "
           "placeholder beside the program, the package installs it in share/kivtools.";
}

// The parameter names of an "algorithm paramter" section are guesses: said on
// stderr, where a script's reader sees it although the command succeeded.
void warn_if_names_are_guesses(ToolContext& ctx, const fs::path& file) {
    if (!algo_param_names_are_guesses()) return;
    // The "length" key serves as the sign that the file has the section at all; without it no
    // warning is due.
    if (!platform::ProfileFile(file).read(kAlgoParamSection, "length")) return;
    // Set ahead of the verbose test, so that the JSON document carries the flag with -v too.
    if (ctx.json) ctx.result["placeholder_names"] = true;
    if (ctx.verbose) return;  // the log line is on stderr already
    ctx.out.say("Warning: the parameter names of the \"algorithm paramter\" section are placeholders: " +
                platform::path_text(algo_param_def_path()) +
                " is the\nprogram's generated file, not the product's. Put the product's " +
                kAlgoParamDefFileName + " beside the program.");
}

// Where the Set or restore left things, for stdout, --json and the hints.
bool report_set(ToolContext& ctx, const ops::Result<ops::RecordWrite>& set) {
    report_warnings(ctx, set.value.warnings);
    report_outcome(ctx, set.outcome);
    // The backup is reported before success is looked at, because after a failed write its path
    // matters most.
    if (!set.value.backup.empty()) {
        const std::string backup = full_path_text(set.value.backup);
        if (ctx.json)
            ctx.result["backup"] = backup;
        else
            ctx.out.print_text("The module's record before the Set is saved in %s\n", backup.c_str());
        // Flushed at once: when stdout is a pipe or a file the C library holds text back, and the
        // line would otherwise come out after later messages on stderr.
        std::fflush(stdout);
    }
    if (set.ok()) return true;
    // A failure falls into one of three cases: stopped before the first write, so there is nothing
    // to restore; failed after writing began, so the backup has to go back; or failed earlier for
    // another reason, where only a hint is due.
    if (set.outcome.error == ops::ErrorCode::interrupted && !set.value.write_began) {
        ctx.result["interrupted"] = true;
        ctx.hint = "The Set was stopped on request before its first write: nothing was written.";
    } else if (set.value.write_began) {
        // The way back is this tool's own restore route: `set --raw` with the backup as the saved
        // record. The path goes through shell_word because the user is meant to paste the command
        // into a shell.
        const std::string backup = platform::path_text(set.value.backup);
        ctx.next_command = ctx.command_line("model-config set --raw " + shell_word(backup));
        ctx.left_in = "The module's record may be incomplete. Its record before the Set is in " + backup +
                      "; run `" + ctx.next_command + "` to write it back.";
        // Any error code can lead to this branch once writing has begun, so an abort is recognised
        // by the stop level instead.
        if (platform::stop_level() == platform::StopLevel::abort) ctx.result["interrupted"] = true;
    } else if (ctx.hint.empty()) {
        // Only fills a gap: advice that run_model_config_set has already put into ctx.hint is
        // kept.
        ctx.hint = definition_hint();
    }
    return false;
}

// Returns the record's bytes only if the file has exactly the size of a record; otherwise nullopt,
// with the reason in `why` for the caller's refusal.
std::optional<std::vector<std::uint8_t>> read_saved_model_cfg(const fs::path& file, std::string& why) {
    const platform::InputFilePtr in = platform::open_input_file(file, &why);
    if (!in) return std::nullopt;
    // One byte more than a record, so that a longer file shows itself without being read whole:
    // with a kModelCfgSize of 4096, a 5000-byte file yields 4097 bytes and is refused, a 100-byte
    // file yields 100 and is refused as well.
    std::vector<std::uint8_t> bytes(kModelCfgSize + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in.get()));
    // fread returns a short count both at the end of the file and on an error; asking here keeps a
    // read error from being reported as a file of the wrong size.
    if (std::ferror(in.get())) {
        why = "cannot read " + platform::path_text(file);
        return std::nullopt;
    }
    if (bytes.size() != kModelCfgSize) {
        why = platform::path_text(file) + " is not a model configuration record saved as read (" +
              std::to_string(kModelCfgSize) + " bytes)";
        return std::nullopt;
    }
    return bytes;
}

// The backup: --backup, else a new file in "backups" beside `beside`.
ops::BackupChoice backup_choice(const ModelConfigOptions& opt, const fs::path& beside) {
    // For a restore `beside` is the saved record itself, for a Set the text file, so the backups
    // gather next to the file that was applied.
    return {platform::utf8_path(opt.backup), model_cfg_backup_folder(beside)};
}

// Writes a saved record back. The file is read and its size checked before the module is involved,
// so a wrong file ends here with nothing written.
bool run_restore(ToolContext& ctx, const ModelConfigOptions& opt) {
    const fs::path raw = platform::utf8_path(opt.raw);
    std::string why;
    const auto saved = read_saved_model_cfg(raw, why);
    if (!saved) {
        ctx.hint = "Give a record saved by `kivtool model-config get --raw FILE` or a Set's backup.";
        return ctx.refuse(ops::ErrorCode::file_does_not_fit, "Nothing written to the module: " + why);
    }
    set_interrupt_texts(kStopFirst, kStopSecond);
    const auto restored = ops::restore_model_config(ctx.session, *saved, backup_choice(opt, raw));
    // Taken back before the result is reported, since the texts speak of a write that is over by
    // now.
    set_interrupt_texts(nullptr, nullptr);
    return report_set(ctx, restored);
}

}  // namespace

// The last member of each entry tells a file that is written (true) from one that is read (false).
// The 0x113 record file is listed whatever the module holds, because its version is unknown until
// the record is read; its name comes from record_file_beside, as in run_model_config_get, so check
// and run agree.
std::vector<CommandFile> model_config_get_files(const ModelConfigOptions& opt) {
    const std::string bin = platform::path_text(record_file_beside(platform::utf8_path(opt.file)));
    return {{"the model configuration file (" + opt.file + ")", opt.file, true},
            {"the saved record (--raw " + opt.raw + ")", opt.raw, true},
            {"the version 0x113 record file (" + bin + ")", bin, true}};
}

std::vector<CommandFile> model_config_set_files(const ModelConfigOptions& opt) {
    // A given --raw takes the place of the text file, the same precedence as in
    // run_model_config_set.
    return {opt.raw.empty() ? CommandFile{"the model configuration file (" + opt.file + ")", opt.file, false}
                            : CommandFile{"the saved record (--raw " + opt.raw + ")", opt.raw, false},
            {"the backup (--backup " + opt.backup + ")", opt.backup, true}};
}

std::vector<CommandFile> model_config_diff_files(const ModelConfigOptions& opt) {
    return {{"the model configuration file (" + opt.file + ")", opt.file, false}};
}

std::vector<CommandFile> model_config_bin2txt_files(const ModelConfigOptions& opt) {
    // The text file's name is no option but derived from the record's, so ops is asked for it here
    // to bring the output file into the checks.
    const ops::Bin2txtNames names = ops::bin2txt_names(platform::utf8_path(opt.record));
    return {
        {"the record file (" + opt.record + ")", platform::path_text(names.record), false},
        {"the text file (" + platform::path_text(names.text) + ")", platform::path_text(names.text), true}};
}

bool run_model_config_get(ToolContext& ctx, const ModelConfigOptions& opt) {
    if (refuse_one_file(ctx, "text file", opt.file, "saved record", opt.raw)) return false;
    const fs::path file = platform::utf8_path(opt.file);
    const fs::path raw = platform::utf8_path(opt.raw);
    if (!raw.empty()) {
        std::string error;
        // Tried before the module is read, so that an unusable target ends the command early.
        if (!platform::check_output_target(raw, &error)) {
            ctx.hint = "Check that the folder of the files exists and is writable.";
            return ctx.refuse(ops::ErrorCode::io_error, "Nothing read from the module: " + error);
        }
    }
    const fs::path bin = record_file_beside(file);
    // `get mc.ini --raw mc.bin` is caught here, as mc.bin is also the derived name. It is refused
    // for every module, since the version is not known yet.
    if (refuse_one_file(ctx, "saved record", opt.raw, "version 0x113 record", platform::path_text(bin)))
        return false;
    const auto got = ops::get_model_config(ctx.session, file, raw, bin);
    // What was saved is reported from the value, ahead of the outcome: the raw record can be on
    // disk although a later step failed.
    if (got.value.raw_saved && ctx.json) {
        ctx.result["raw"] = full_path_text(raw);
        ctx.result["record_version"] = version_text(got.value.version);
    } else if (got.value.raw_saved) {
        std::printf("Saved the record as read (version %s, 4096 bytes) to %s\n",
                    version_text(got.value.version).c_str(), full_path_text(raw).c_str());
        std::fflush(stdout);
    }
    // The console's boxes for "model_config.bin".
    if (got.value.bin == ModelCfgBinFile::saved) {
        ctx.out.print_line("Txt2Bin success.");
        ctx.out.print_line("Wrote " + full_path_text(file) + " and " + full_path_text(bin));
    }
    if (got.value.bin == ModelCfgBinFile::failed) ctx.out.print_line("Can't write calib data!");
    const bool ok = report_outcome(ctx, got.outcome);
    // The lines the console's "Model config" window shows.
    if (opt.show && got.value.text_written)
        for (const std::string& line : platform::ProfileFile(file).lines()) ctx.out.print_line(line);
    if (ok) warn_if_names_are_guesses(ctx, file);
    // A missing definition file replaces any earlier hint here, unlike in report_set, which keeps
    // one that is set.
    if (!ok && !definition_hint().empty()) ctx.hint = definition_hint();
    return ok;
}

bool run_model_config_set(ToolContext& ctx, const ModelConfigOptions& opt) {
    if (refuse_one_file(ctx, "saved record", opt.raw, "backup", opt.backup)) return false;
    // With --raw the text file plays no part, so the check of its name against the backup's comes
    // only after this.
    if (!opt.raw.empty()) return run_restore(ctx, opt);
    if (refuse_one_file(ctx, "text file", opt.file, "backup", opt.backup)) return false;
    const fs::path file = platform::utf8_path(opt.file);
    set_interrupt_texts(kStopFirst, kStopSecond);
    const auto set = ops::set_model_config(ctx.session, file, backup_choice(opt, file));
    set_interrupt_texts(nullptr, nullptr);
    // Nothing was written and nobody stopped the Set, so the advice is about FILE. It has to be
    // set before report_set, which would otherwise fill in the hint about the definition file.
    if (!set.ok() && set.outcome.module && !set.value.write_began &&
        set.outcome.error != ops::ErrorCode::interrupted)
        ctx.hint =
            "Give FILE as `kivtool model-config get` writes it for this module; `kivtool model-config "
            "diff FILE` shows what it would change.";
    return report_set(ctx, set);
}

bool run_model_config_diff(ToolContext& ctx, const ModelConfigOptions& opt) {
    const fs::path file = platform::utf8_path(opt.file);
    const auto diff = ops::diff_model_config(ctx.session, file);
    const std::vector<ModelCfgChange>& changes = diff.value.changes;
    if (!report_outcome(ctx, diff.outcome)) {
        ctx.hint = definition_hint();
        if (ctx.hint.empty()) ctx.hint = "Give FILE as `kivtool model-config get` writes it for this module.";
        return false;
    }
    warn_if_names_are_guesses(ctx, file);
    report_warnings(ctx, diff.value.warnings);
    // The list also holds keys that differ but that a Set would not write, each with its reason;
    // only the written ones count as changes.
    std::size_t changed = 0;
    for (const ModelCfgChange& c : changes) changed += c.written ? 1 : 0;
    if (ctx.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const ModelCfgChange& c : changes) {
            nlohmann::json change = {{"field", c.section + "/" + c.key},
                                     {"module", c.module},
                                     {"file", c.file},
                                     {"written", c.written}};
            if (!c.written) change["why"] = c.why;
            list.push_back(std::move(change));
        }
        ctx.result["record_version"] = version_text(diff.value.version);
        ctx.result["changes"] = std::move(list);
        return true;
    }
    for (const ModelCfgChange& c : changes) {
        if (c.written)
            ctx.out.print_text("%s/%s: %s -> %s\n", c.section.c_str(), c.key.c_str(), c.module.c_str(),
                               c.file.c_str());
        else
            ctx.out.print_text("%s/%s=%s is not written: %s\n", c.section.c_str(), c.key.c_str(),
                               c.file.c_str(), c.why.c_str());
    }
    const std::size_t unwritten = changes.size() - changed;
    // With five entries, three of them written, no closing line follows. With two entries, none
    // written, it ends in "; the 2 keys above are not written"; with no entries the addition is
    // dropped.
    if (changed == 0) {
        const std::string keys = unwritten == 1
                                     ? "; the key above is not written"
                                     : "; the " + std::to_string(unwritten) + " keys above are not written";
        ctx.out.print_text("No change: a Set of this file leaves the module's record as it is%s.\n",
                           unwritten == 0 ? "" : keys.c_str());
    }
    std::fflush(stdout);
    return true;
}

bool run_model_config_bin2txt(ToolContext& ctx, const ModelConfigOptions& opt) {
    const auto made = ops::bin2txt(ctx.session, platform::utf8_path(opt.record));
    // The console's box for a file that holds no record.
    if (made.value.record_refused) ctx.out.print_line("Can't get model config data!");
    if (report_outcome(ctx, made.outcome)) {
        const fs::path& text = made.value.names.text;
        std::printf("%s\n", platform::path_text(text).c_str());
        std::fflush(stdout);
        warn_if_names_are_guesses(ctx, text);
        return true;
    }
    // The definition file is asked about first; only when it is present does the hint turn to the
    // record file.
    ctx.hint = definition_hint();
    if (ctx.hint.empty()) ctx.hint = "Check that RECORD_FILE holds a model configuration record.";
    return false;
}

}  // namespace kiv::tool
