#include "cali_tool.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "config/cali_file_check.hpp"
#include "ops/calibration.hpp"
#include "platform/path_text.hpp"

namespace kiv::tool {

namespace fs = std::filesystem;

bool cali_file_usable(ToolContext& ctx, const fs::path& file, const char* refused) {
    CaliFileContent content;
    std::string why;
    if (inspect_cali_file(file, content, &why)) return true;
    std::error_code ec;
    // Tells a file that is there but has the wrong content from one that cannot be found. The
    // error_code form of exists() does not throw and gives false on an error, so a file that
    // cannot be looked up counts as unreadable.
    ctx.refuse(fs::exists(file, ec) ? ops::ErrorCode::file_does_not_fit : ops::ErrorCode::file_unreadable,
               std::string(refused) + ": " + why);
    ctx.hint = "Run `" + ctx.command_line("cali get FILE") +
               "` for a file of the module's calibration in its form, then edit that.";
    return false;
}

namespace {

// The default name stays in place when FILE is not given, so run_diff needs no case for a missing
// argument.
struct DiffOptions {
    std::string file = std::string(kCaliInfoFileName);
};

bool run_diff(ToolContext& ctx, const DiffOptions& opt) {
    const fs::path file = platform::utf8_path(opt.file);
    if (!cali_file_usable(ctx, file, "Nothing compared")) return false;
    const auto diff = ops::diff_calibration(ctx.session, file);
    // The console's box for a file the module's record cannot take.
    if (diff.value.file_refused) ctx.out.print_line("File Error: Please confirm file again");
    if (!report_outcome(ctx, diff.outcome)) return false;
    report_warnings(ctx, diff.value.warnings);
    const std::vector<cali_change>& changes = diff.value.changes;
    nlohmann::json list = nlohmann::json::array();
    std::size_t changed = 0;
    for (const cali_change& c : changes) {
        nlohmann::json change = {
            {"field", c.field}, {"module", c.module}, {"file", c.file}, {"written", c.written}};
        if (!c.written) change["why"] = c.why;
        list.push_back(std::move(change));
        changed += c.written ? 1 : 0;
    }
    ctx.result["changes"] = list;
    if (ctx.json) return true;
    for (const cali_change& c : changes) {
        if (c.written)
            ctx.out.print_text("%s: %s -> %s\n", c.field.c_str(), c.module.c_str(), c.file.c_str());
        else
            ctx.out.print_text("%s=%s is not written: %s\n", c.field.c_str(), c.file.c_str(), c.why.c_str());
    }
    const std::size_t unwritten = changes.size() - changed;
    const std::string not_written = unwritten == 0 ? ""
                                                   : "; " + std::to_string(unwritten) +
                                                         (unwritten == 1 ? " key" : " keys") +
                                                         " above would not be written";
    if (changed == 0)
        ctx.out.print_text("No difference: a Set of %s would leave the module's calibration as it is%s.\n",
                           opt.file.c_str(), not_written.c_str());
    else
        ctx.out.print_text("%s field%s would change%s; nothing was written to the module.\n",
                           std::to_string(changed).c_str(), changed == 1 ? "" : "s", not_written.c_str());
    std::fflush(stdout);
    return true;
}

}  // namespace

DefinedCommand define_cali_diff(CLI::App& cali) {
    auto opt = std::make_shared<DiffOptions>();
    auto* diff = cali.add_subcommand(
        "diff", "Show what `cali set FILE` would change on the module, field by field; nothing is written");
    diff->add_option("FILE", opt->file, "The calibration file (default cali_info.txt in this folder)");
    diff->footer(
        "The module's record is read and FILE laid over it as `cali set` does; the\n"
        "result is compared with the module's record and every field that would\n"
        "change is printed as \"FIELD: MODULE -> FILE\", in the file's order:\n"
        "  - the INI form (record versions 9 and 10): the INI keys, values as the\n"
        "    file writes them (nf_cam=2, post_cali0_11=+1.0010000467e+00,\n"
        "    cam0_bound_l=enable,356);\n"
        "  - the text form (record version 6): table_b[i].x and .y, table_a[i].x/.y,\n"
        "    cam0_value_a ... cam1_value_c (values A, B, D, L-boundary, R-boundary,\n"
        "    C), table_c[n].x/.y, matrix[r][c], register_count and register[m]\n"
        "    (\"1 0 0x07 0x28 0xff\": enable and camera, kind, register, value,\n"
        "    mask), with the file's six decimals;\n"
        "  - register[m] also for an INI module's register entry that would change\n"
        "    without one of its camera's settings changing, and byte[N] for any\n"
        "    other byte of the record;\n"
        "  - then each key of the file a Set would not write, as\n"
        "    \"KEY=VALUE is not written: WHY\" (an edited length or version, a\n"
        "    misspelt key, a version 9 module's own keys).\n"
        "An unedited file from `cali get` shows no difference. The file is refused\n"
        "as `cali set` refuses it: one of neither form (empty, binary, anything\n"
        "else) before the module is asked, one of the other form once the\n"
        "module's record version is known; a version 5 record cannot be set.\n"
        "With --json the document has \"changes\": [{\"field\", \"module\", \"file\",\n"
        "\"written\"}] (\"why\" for a key not written).\n"
        "\n"
        "Exit status: 0 compared (with or without differences), 1 no module or the\n"
        "file was refused, 2 usage error.");
    declare_command_files(diff, [opt] {
        return std::vector<CommandFile>{{"the calibration file (" + opt->file + ")", opt->file, false}};
    });
    return {diff, [opt](ToolContext& ctx) { return run_diff(ctx, *opt); }};
}

}  // namespace kiv::tool
