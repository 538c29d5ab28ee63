#include "console/model_cfg_commands.hpp"

#include <string>

#include "config/algo_param.hpp"
#include "config/model_cfg.hpp"
#include "config/model_cfg_file.hpp"
#include "config/model_cfg_fit.hpp"
#include "config/model_cfg_flows.hpp"
#include "config/model_cfg_module.hpp"
#include "console/form1.hpp"
#include "console/module_open.hpp"
#include "console/outcome.hpp"
#include "console/output_target.hpp"
#include "hid/transport.hpp"
#include "log/log.hpp"
#include "platform/path_text.hpp"
#include "platform/profile_file.hpp"

namespace kiv::console {

namespace {

constexpr const char* kNoModule = "Fail to get model config.\r\n";
constexpr const char* kGenerated = "Generate model configuration File OK!\r\n";
constexpr const char* kNoFile = "Fail to get model configuration.\r\n";

// The file's lines into the "Model config" window, which keeps what it had when there is no file.
void fill_model_config_window(UiPort& ui, const std::filesystem::path& ini) {
    Memo& memo = ui.memo(Window::model_config);
    memo.clear();
    for (const std::string& line : platform::ProfileFile(ini).lines()) memo.append_line(line);
}

}  // namespace

bool get_model_cfg_command(UiPort& ui, const std::filesystem::path& ini) {
    const kiv_handle handle = open_module_or_fail(ui, kNoModule);
    if (handle == kInvalidHandle) return false;
    // A previous file is replaced only by a complete new one. When the Get
    // fails it stays, and is neither shown nor reported as the module's.
    bool ok = false;
    bool written = false;
    if (output_target_usable(ini)) {
        ModelCfgBinFile bin = ModelCfgBinFile::not_written;
        ok = gen_model_cfg_file(ini, handle, &bin);
        if (bin == ModelCfgBinFile::saved) ui.message_box({"Txt2Bin success.", ""});
        if (bin == ModelCfgBinFile::failed) ui.message_box({"Can't write calib data!", ""});
        if (ok) write_outcome(ui, "%s", kGenerated);
        // The raw record is tried only once the text file is in place.
        written = ok || bin == ModelCfgBinFile::failed;
    }
    if (written)
        fill_model_config_window(ui, ini);
    else
        write_outcome(ui, "%s", kNoFile);
    ui.show_model_config_window();
    kiv_close_dev(handle);
    return ok;
}

bool set_model_cfg_command(UiPort& ui, const std::filesystem::path& ini, const ModelCfgSetOptions& options,
                           ModelCfgSetOutcome* outcome) {
    if (outcome) *outcome = {};
    kiv_dev_id id;
    const kiv_handle handle = open_module_or_fail(ui, kNoModule, &id);
    if (handle == kInvalidHandle) return false;
    // A file that cannot be a model configuration is refused before the module is asked anything.
    if (!check_model_cfg_file_form(ini)) {
        write_outcome(ui, "%s", "Data is error.");
        kiv_close_dev(handle);
        return false;
    }
    kiv_model_cfg check;
    if (!read_model_cfg(handle, check)) {
        ui.memo(Window::main).append_line(log_history());
        write_outcome(ui, "Fail to get the model configuration.\n");
        kiv_close_dev(handle);
        return false;
    }
    ModelCfgSetOptions with_module = options;
    with_module.module = id;
    const bool ok = set_model_cfg_file(ini, handle, with_module, outcome);
    write_outcome(ui, "%s", ok ? "Set model configuration File OK!\r\n" : "Data is error.");
    kiv_close_dev(handle);
    return ok;
}

Bin2txtNames bin2txt_names(const std::filesystem::path& chosen) {
    std::string name = platform::path_text(chosen);
    if (name.ends_with(".bin")) {
        name.resize(name.size() - 4);
        return {chosen, platform::utf8_path(name + ".ini")};
    }
    return {platform::utf8_path(name + ".bin"), platform::utf8_path(name + ".ini")};
}

bool bin2txt_command(UiPort& ui, bool need_module, std::filesystem::path* text_file) {
    if (need_module) {
        const kiv_handle handle = open_module_or_fail(ui, kNoModule);
        if (handle == kInvalidHandle) return false;
        kiv_close_dev(handle);
    }
    const auto chosen = ui.pick_file(open_bin_file);
    if (!chosen) {
        ui.message_box({"choose a file again!", ""});
        return false;
    }
    const Bin2txtNames names = bin2txt_names(*chosen);

    // The record file is checked before the text file is touched: a file that
    // holds no record leaves a previous text file as it was.
    kiv_model_cfg rec;
    std::string why;
    if (!load_model_cfg_record_file(names.record, rec, why)) {
        log_printf("%s\r\n", why.c_str());
        ui.message_box({"Can't get model config data!", ""});
        return false;
    }
    // The text form is Get Model Config's, which needs the parameter names for version 0x103.
    bool ok = load_algo_param_def();
    if (!ok) log_printf("Fail to load the model configuration definition.\n");
    if (ok) {
        // Built whole and put in place of a previous text file in one step.
        platform::ProfileFile file(names.text, platform::ProfileMode::in_memory);
        ok = write_model_cfg_text(file, rec);
        if (ok && !file.commit()) {
            log_printf("%s\r\n", file.error().c_str());
            ok = false;
        }
    }
    write_outcome(ui, "%s", ok ? kGenerated : kNoFile);
    if (ok && text_file) *text_file = names.text;
    return ok;
}

void Form1::btn_get_model_cfgClick() { get_model_cfg_command(ui_, kModelCfgIniName); }

void Form1::btn_set_model_cfgClick() { set_model_cfg_command(ui_, kModelCfgIniName); }

void Form1::bin2txtClick() { bin2txt_command(ui_, true); }

}  // namespace kiv::console
