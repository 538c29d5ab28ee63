// kivtool fw-update normal|builder FILE: the console's "FW Update Normal" and
// "FW Update Builder", with a progress bar on a terminal.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "console/fw_update_command.hpp"
#include "fwupdate/flash_builder_file.hpp"
#include "fwupdate/image_file.hpp"
#include "fwupdate/image_source.hpp"
#include "fwupdate/legacy_image.hpp"
#include "fwupdate/update_progress.hpp"
#include "hid/transport.hpp"
#include "interrupt.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/version_str.hpp"
#include "log/log.hpp"
#include "platform/data_file.hpp"
#include "platform/input_file.hpp"
#include "platform/path_text.hpp"
#include "platform/stop_request.hpp"
#include "progress_display.hpp"
#include "terminal_ui.hpp"
#include "tool_command.hpp"
#include "update_aftermath.hpp"

namespace kiv::tool {
namespace {

struct FwUpdateOptions {
    std::string type;
    std::string file;
    bool allow_older = false;
};

// The image as the update would load it, checked without a module; the
// loader's last message says which check failed.
struct ImageCheck {
    bool readable = false;
    std::string unreadable_why;
    bool valid = false;
    std::string failed_check;
    std::string normal_version;
    kiv_dev_id ids;
    bool legacy = false;
};

std::string last_message(const std::string& log) {
    std::string text = log;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const std::size_t from = text.find_last_of('\n');
    text = from == std::string::npos ? text : text.substr(from + 1);
    while (!text.empty() && (text.front() == '\r' || text.front() == ' ')) text.erase(0, 1);
    return text;
}

ImageCheck check_image(const std::string& path, bool legacy) {
    ImageCheck c;
    c.legacy = legacy;
    platform::InputFilePtr file = platform::open_input_file(platform::utf8_path(path), &c.unreadable_why);
    if (!file) return c;
    c.readable = true;
    log_clear();
    FileImageSource source(file.get());
    if (legacy) {
        fw_image_legacy image;
        c.valid = load_fw_image_legacy(source, &image);
        if (c.valid) c.normal_version = image.ver_str.text(ver_which::normal);
        release_fw_image(&image);
    } else {
        auto image = std::make_unique<fw_image>();
        c.valid = load_fw_image_without_module(source, image.get());
        if (c.valid) {
            c.normal_version = image->ver_str.text(ver_which::normal);
            image_model_cfg_ids(image->model_cfg_area, &c.ids);
        }
        release_fw_image(image.get());
    }
    if (!c.valid) c.failed_check = last_message(log_history());
    log_clear();  // the loader's dump is no part of the update's log
    return c;
}

// The module the update would take, its identifiers and normal-code version (empty when not read).
bool module_now(kiv_dev_id* id, std::string* normal) {
    const kiv_handle handle = kiv_chk_dev(id);
    if (handle == kInvalidHandle) return false;
    std::uint32_t mode = 0;
    kiv_ver_str rec;
    if (kiv_get_fw_mode(handle, &mode) && mode == fw_mode::normal && get_ver_str(handle, &rec))
        *normal = rec.text(ver_which::normal);
    kiv_close_dev(handle);
    return true;
}

// Whether version text `a` is older than `b`; false when either cannot be read.
bool older(const std::string& a, const std::string& b) {
    std::uint64_t va = 0, vb = 0;
    if (!parse_fw_ver(&va, a) || !parse_fw_ver(&vb, b)) return false;
    return va < vb;
}

std::string id_text(kiv_dev_id id) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", id.vid, id.pid);
    return text;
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
        "DATA FILES: the flash builder and the tables are looked for beside this\n"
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
    return [opt](ToolContext& ctx) {
        kiv_dev_id module_id;
        std::string module_normal;
        const bool found = module_now(&module_id, &module_normal);
        log_clear();
        const bool legacy = found && takes_legacy_image(module_id);
        const ImageCheck image = check_image(opt->file, legacy);
        if (found && image.valid && !opt->allow_older && !module_normal.empty() &&
            older(image.normal_version, module_normal)) {
            std::fprintf(stderr,
                         "kivtool: the image's normal code %s is older than the module's %s; nothing was written.\n",
                         image.normal_version.c_str(), module_normal.c_str());
            ctx.hint = "Give --allow-older to install the older normal code anyway.";
            return false;
        }
        log_clear();

        ctx.ui.queue_file(platform::utf8_path(opt->file));
        const std::string again = "kivtool fw-update " + opt->type + " " + opt->file;
        // What a stop request would leave follows the update's steps.
        set_interrupt_texts(stop_texts(0).first, stop_texts(0).second);
        const ProgressSink outer = set_progress_sink([](const ProgressEvent& e) {
            if (e.kind != ProgressEvent::Kind::step) return;
            const StopTexts texts = stop_texts(e.step);
            set_interrupt_texts(texts.first, texts.second);
        });
        bool ok = false;
        {
            ProgressDisplay display(ProgressDisplay::Work::update, "Starting", ctx.verbose);
            const char* sender = opt->type == "builder" ? "Button15" : "Button8";
            ctx.form.runner().run([&] {
                ok = console::fw_update_command(ctx.ui, sender, [&](bool result) { display.finish(result); });
            });
        }
        set_progress_sink(outer);
        set_interrupt_texts(nullptr, nullptr);
        const bool stopped = platform::stop_level() != platform::StopLevel::none;
        if (ok) return true;

        if (!image.readable)
            ctx.hint = "The image file cannot be read: " + image.unreadable_why + ".";
        else if (!image.valid)
            ctx.hint = "The image file " + opt->file + " failed its check: " + image.failed_check;
        else if (found && !legacy && image.ids != module_id)
            ctx.hint = "The image " + opt->file + " is for the module " + id_text(image.ids) + ", but this module is " +
                       id_text(module_id) + ".";
        std::error_code ec;
        if (opt->type == "builder" && !std::filesystem::exists(flash_builder_path(), ec))
            ctx.hint = "The flash builder file must be " + platform::data_file_places(kFlashBuilderFileName) +
                       "; `kivimage flash-builder` makes one for the simulated module.";
        // Once the module was found, say where the update left it.
        if (found && (stopped || (image.readable && image.valid))) ctx.left_in = left_in_text(again, stopped);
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
