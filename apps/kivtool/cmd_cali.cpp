// kivtool cali get|set: the console's "Get Cali" and "Set Cali" with a file of
// the operator's choice, and a backup and restore of the record as read.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "codec/bytes.hpp"
#include "config/cali_file.hpp"
#include "console/cali_info_command.hpp"
#include "platform/input_file.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "terminal_ui.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

namespace fs = std::filesystem;

struct CaliOptions {
    std::string file = std::string(kCaliInfoFileName);
    std::string raw;
    bool show = false;
};

// The terminal's windows, with the message window shown only when asked for:
// a calibration file is long, and the command says where it went instead.
class CaliUi final : public console::UiPort {
public:
    CaliUi(console::UiPort& ui, bool show) : ui_(ui), show_(show) {}
    Memo& memo(console::Window window) override { return ui_.memo(window); }
    void set_text(std::string_view control, std::string_view text) override { ui_.set_text(control, text); }
    std::string text(std::string_view control) const override { return ui_.text(control); }
    void draw_cam_image(std::string_view control, console::GreyImage grey) override {
        ui_.draw_cam_image(control, grey);
    }
    std::optional<fs::path> pick_file(const console::OpenFileDialog& dialog) override { return ui_.pick_file(dialog); }
    console::MessageAnswer message_box(const console::MessageBoxRequest& box) override { return ui_.message_box(box); }
    void show_model_config_window() override { ui_.show_model_config_window(); }
    void show_message_window() override {
        if (show_) ui_.show_message_window();
    }
    void close_main_window() override { ui_.close_main_window(); }
    void set_commands_enabled(bool enabled) override { ui_.set_commands_enabled(enabled); }
    void start_timer(unsigned interval_ms) override { ui_.start_timer(interval_ms); }
    void stop_timer() override { ui_.stop_timer(); }

private:
    console::UiPort& ui_;
    bool show_;
};

std::string absolute_text(const fs::path& p) {
    std::error_code ec;
    const fs::path a = fs::absolute(p, ec);
    return platform::path_text(ec ? p : a.lexically_normal());
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::weakly_canonical(fs::absolute(a, ec), ec) == fs::weakly_canonical(fs::absolute(b, ec), ec);
}

// A record saved by `cali get --raw`: at most 8192 bytes, from a regular file
// (a link to one counts), checked before it is opened.
std::optional<std::vector<std::uint8_t>> read_saved_record(const fs::path& file, std::string& why) {
    const platform::InputFilePtr in = platform::open_input_file(file, &why);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes(kCaliInfoSize + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in.get()));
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

bool run_get(ToolContext& ctx, const CaliOptions& opt) {
    const char* hint = "Check that the folder of the files exists and is writable.";
    std::string error;
    const fs::path file = platform::utf8_path(opt.file);
    const fs::path raw = platform::utf8_path(opt.raw);
    if (!raw.empty() && same_file(file, raw)) {
        std::fprintf(stderr, "The calibration file and the saved record would be one file: %s\n", opt.file.c_str());
        return false;
    }
    for (const fs::path& target : {file, raw}) {
        if (target.empty()) continue;
        if (!platform::check_output_target(target, &error)) {
            std::fprintf(stderr, "Nothing read from the module: %s\n", error.c_str());
            ctx.hint = hint;
            return false;
        }
    }
    CaliUi ui(ctx.ui, opt.show);
    std::optional<kiv_cali_info> record;
    bool ok = false;
    ctx.form.runner().run([&] { ok = console::get_cali_info_command(ui, file, &record); });
    bool saved = true;
    if (!raw.empty() && record) {
        const std::uint8_t version = (*record)[cali_off::version];
        if (platform::write_output_file(raw, std::span<const std::uint8_t>(*record), &error)) {
            std::printf("Saved the record as read (version %u, length %u) to %s\n",
                        static_cast<unsigned>(version),
                        static_cast<unsigned>(codec::get_u16le(*record, cali_off::length)),
                        absolute_text(raw).c_str());
        } else {
            std::fprintf(stderr, "The record as read was not saved: %s\n", error.c_str());
            ctx.hint = hint;
            saved = false;
        }
    }
    if (ok && record) {
        const std::uint8_t version = (*record)[cali_off::version];
        std::printf(
            "Wrote the calibration (record version %u, %s form) to %s\n", static_cast<unsigned>(version),
            std::string(cali_form_name(cali_form_of_version(version))).c_str(), absolute_text(file).c_str());
    }
    std::fflush(stdout);
    return ok && saved;
}

bool run_set(ToolContext& ctx, const CaliOptions& opt) {
    std::string why;
    bool ok = false;
    const fs::path file = platform::utf8_path(opt.file);
    if (!opt.raw.empty()) {
        const auto saved = read_saved_record(platform::utf8_path(opt.raw), why);
        if (!saved) {
            std::fprintf(stderr, "Nothing written to the module: %s\n", why.c_str());
            ctx.hint = "Give a record saved by `kivtool cali get --raw FILE`.";
            return false;
        }
        ctx.form.runner().run([&] { ok = console::restore_cali_info_command(ctx.ui, *saved); });
        return ok;
    }
    if (!platform::open_input_file(file, &why)) {
        std::fprintf(stderr, "Nothing written to the module: %s\n", why.c_str());
        ctx.hint = "Run `kivtool cali get` first: Set lays the file over the module's record.";
        return false;
    }
    ctx.form.runner().run([&] { ok = console::set_cali_info_command(ctx.ui, file); });
    return ok;
}

const bool cali_registered = register_command("cali", [](CLI::App& app) -> RunCommand {
    auto* cali = app.add_subcommand("cali", "Read the module's calibration into a file, or write a file back");
    cali->require_subcommand(1);
    cali->footer(
        "The file's form follows the module's calibration record version: record\n"
        "versions 5 and 6 give a text file of numbers (point tables, camera values,\n"
        "matrix, register entries, one group a line), versions 9 and 10 an INI file\n"
        "with the section [calibration]. Floats are written with a decimal point;\n"
        "a decimal comma is read as well.");

    auto opt = std::make_shared<CaliOptions>();
    auto* get = cali->add_subcommand("get", "Read the module's calibration into FILE (the console's \"Get Cali\")");
    get->add_option("FILE", opt->file, "The calibration file (default cali_info.txt in this folder)");
    get->add_option("--raw", opt->raw, "Also save the record exactly as read from the module, for `cali set --raw`")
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

    auto* set = cali->add_subcommand(
        "set", "Write FILE over the module's calibration and have the module verify it (the console's \"Set Cali\")");
    auto* set_file = set->add_option("FILE", opt->file, "The calibration file (default cali_info.txt in this folder)");
    set->add_option("--raw", opt->raw,
                    "Write back a record saved by `cali get --raw` instead of a file; its length and\n"
                    "version must be those of the module's record")
        ->type_name("RAW")
        ->excludes(set_file);
    set->footer(
        "The module's record is read first and the file laid over it: a key missing\n"
        "from an INI file keeps the module's value (a warning is logged), except the\n"
        "camera settings, from which the whole register list is rebuilt. The text\n"
        "form gives every value of the record. A record of version 5 is read only.\n"
        "Prints \"Set Calibration Done.\" once the module has verified the record's\n"
        "checksum, else \"Fail to set calibrated data.\" and what the program logged.\n"
        "\n"
        "Exit status: 0 success, 1 no module or the command failed, 2 usage error.");

    return [opt, get, set](ToolContext& ctx) {
        if (get->parsed()) return run_get(ctx, *opt);
        if (set->parsed()) return run_set(ctx, *opt);
        return false;
    };
});

}  // namespace
}  // namespace kiv::tool
