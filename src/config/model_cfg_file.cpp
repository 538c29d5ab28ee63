#include "config/model_cfg_file.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <system_error>

#include "config/algo_param.hpp"
#include "config/algo_param_section.hpp"
#include "config/model_cfg_fit.hpp"
#include "config/model_cfg_ini.hpp"
#include "config/model_cfg_section.hpp"
#include "config/sensor_dsp.hpp"
#include "log/log.hpp"
#include "platform/input_file.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"

namespace kiv {

namespace {

// The parameter names of the "algorithm paramter" section are our placeholder's guesses.
void log_placeholder_names() {
    log_printf(
        "[Warning] The parameter names of the algorithm paramter section are placeholders, not the "
        "product's: %s is the program's generated placeholder. Put the product's %s beside the "
        "program before relying on the names.\r\n",
        platform::path_text(algo_param_def_path()).c_str(), kAlgoParamDefFileName);
}

// The result is false whatever the file's state. A write can fail while the file itself reports no
// error; nothing is logged here then.
bool log_file_error(const platform::ProfileFile& file) {
    if (!file.ok()) log_printf("%s\r\n", file.error().c_str());
    return false;
}

// A key of `file` that is not accepted: nothing of it may reach the module.
bool key_not_accepted(const platform::ProfileFile& file, const std::string& why, FlowFailure* failure) {
    return note_failure(
        failure, FlowFault::file_does_not_fit,
        platform::path_text(file.path()) + ": " + why + " Nothing was written to the module.");
}

// True when the file has any key of the "sensor dsp" section.
bool has_sensor_dsp(const platform::ProfileFile& file) {
    // One key of any camera is enough, and its value is not looked at. The search ends at the
    // first hit.
    for (std::size_t s = 0; s < kSensorDspSettings; ++s)
        for (std::size_t cam = 0; cam < kSensorDspCameras; ++cam) {
            const std::string key =
                "cam" + std::to_string(cam) + "_" + std::string(kSensorDspSettingTable[s].key_suffix);
            if (file.read(kSensorDspSection, key)) return true;
        }
    return false;
}

// True when the file has any key of the "algorithm paramter" section that this program knows.
bool has_algo_param(const platform::ProfileFile& file) {
    for (const char* head : {"length", "major_version", "minor_version"})
        if (file.read(kAlgoParamSection, head)) return true;
    // There is no count to loop to: algo_param_entry ends the walk by returning null. Entries not
    // marked defined are skipped, so a key of such an entry does not make the section count as
    // given.
    for (std::size_t i = 0; const AlgoParamEntry* e = algo_param_entry(i); ++i)
        if (e->defined && file.read(kAlgoParamSection, e->key)) return true;
    return false;
}

/* A file without any "sensor dsp" key (one written for the identity fields
 * alone) keeps the module's sensor table rather than turning every setting off. */
bool read_sensor_dsp_if_given(platform::ProfileFile& file, kiv_model_cfg& rec, FileValueReport& report) {
    if (has_sensor_dsp(file)) return read_sensor_dsp(rec, file, &report);
    log_printf("[Warning] Missing sensor dsp: the module's sensor settings are kept.\n");
    return true;
}

/* Version 0x102: the transmitted form carries the identity and panel fields and
 * the sensor table from the edited record, but its algorithm block is built from
 * the module's own values. */
bool read_v102(platform::ProfileFile& file, kiv_model_cfg& rec, FileValueReport& report) {
    const bool def = read_model_cfg_def(rec, file, &report);
    const bool dsp = read_sensor_dsp_if_given(file, rec, report);
    if (has_algo_param(file))
        log_printf("[Warning] The algorithm paramter section is not sent to a version 0x102 module.\n");
    return def && dsp;
}

// The record's name in a reason: "a version 0x103 record".
std::string record_name(std::uint16_t version) {
    char text[32];
    std::snprintf(text, sizeof text, "a version 0x%03x record", static_cast<unsigned>(version));
    return text;
}

}  // namespace

bool model_cfg_text_entries(const kiv_model_cfg& rec, ProfileEntries& out) {
    switch (rec.version()) {
        case model_cfg_version::v100:
        case model_cfg_version::v101:
        case model_cfg_version::v112:
            // false leaves out the UE_Param keys, which only version 0x113 carries.
            model_cfg_ini_entries(rec, false, out);
            return true;
        case model_cfg_version::v113:
            model_cfg_ini_entries(rec, true, out);
            return true;
        case model_cfg_version::v102:
            model_cfg_def_entries(rec, out);
            sensor_dsp_entries(rec, out);
            return true;
        case model_cfg_version::v103:
            // The marking has to come before algo_param_entries collects the block. It changes the
            // table behind algo_param_tbl(), not the record, which is const here.
            algo_param_tbl().mark_defined_used();
            model_cfg_def_entries(rec, out);
            sensor_dsp_entries(rec, out);
            algo_param_entries(algo_param_block_of(rec), out);
            return true;
        default:
            // Nothing has been added by now, so out is still as the caller passed it.
            return false;
    }
}

bool write_model_cfg_text(platform::ProfileFile& file, const kiv_model_cfg& rec, FlowFailure* failure) {
    ProfileEntries entries;
    if (!model_cfg_text_entries(rec, entries)) {
        log_printf("Fail the model config version.\r\n");
        // Four digits cover a 16-bit version: 0x114 gives "0x0114", six characters and the
        // terminator, which fit in 8 bytes.
        char version[8];
        std::snprintf(version, sizeof version, "0x%04x", static_cast<unsigned>(rec.version()));
        return note_failure(failure, FlowFault::file_does_not_fit,
                            std::string("The model configuration record is version ") + version +
                                ", which has no file form.");
    }
    if (rec.version() == model_cfg_version::v103 && algo_param_names_are_guesses()) log_placeholder_names();
    if (write_profile_entries(file, entries)) return true;
    // Called for the log line only. The message below asks file.ok() again, because a key can fail
    // to be written without the file holding an error text to quote.
    log_file_error(file);
    return note_failure(failure, FlowFault::file_not_written,
                        file.ok()
                            ? "A key could not be written into " + platform::path_text(file.path()) + "."
                            : file.error() + ".");
}

bool read_model_cfg_text(platform::ProfileFile& file, kiv_model_cfg& rec, FlowFailure* failure,
                         FileValueReport* report) {
    FileValueReport local;
    FileValueReport& values = report ? *report : local;
    const kiv_model_cfg module = rec;
    bool ok = true;
    std::string why;
    switch (rec.version()) {
        case model_cfg_version::v100:
        case model_cfg_version::v101:
        case model_cfg_version::v112:
            ok = read_model_cfg_ini(file, rec, &why, &values);
            break;
        case model_cfg_version::v113:
            ok = read_model_cfg_ini_ue(file, rec, &why, &values);
            break;
        case model_cfg_version::v102:
            ok = read_v102(file, rec, values);
            break;
        case model_cfg_version::v103: {
            // Each section is read whatever the one before gave, so that every refused value is named.
            const bool def = read_model_cfg_def(rec, file, &values);
            const bool dsp = read_sensor_dsp_if_given(file, rec, values);
            ok = read_algo_param(algo_param_block_of(rec), file, &why, &values) && def && dsp;
            break;
        }
        default:
            break;
    }
    // A file that could not be read counts as read empty; none of it may reach the module.
    if (!file.ok()) {
        log_file_error(file);
        return note_failure(failure, FlowFault::file_unreadable,
                            file.error() + ". Nothing was written to the module.");
    }
    if (values.refused())
        return note_failure(failure, FlowFault::file_does_not_fit, values.refusal_summary());
    if (!ok) return key_not_accepted(file, why, failure);
    warn_unwritten(file, model_cfg_unwritten_keys(file, module), values);
    return true;
}

std::vector<UnwrittenKey> model_cfg_unwritten_keys(const platform::ProfileFile& file,
                                                   const kiv_model_cfg& module) {
    ProfileEntries shown;
    if (!model_cfg_text_entries(module, shown)) return {};
    // The sections the version is read from where it has no key itself (the panel mapping of
    // 0x100, UE_Param of 0x112), and for 0x102, which is not sent the algorithm paramter
    // section, that section: none of their keys is written.
    std::vector<std::string_view> more = model_cfg_sections_read(module.version());
    if (module.version() == model_cfg_version::v102) more.push_back(kAlgoParamSection);
    return unwritten_keys(file, shown, more, record_name(module.version()));
}

bool save_bin_file(std::span<const std::uint8_t> data, const std::filesystem::path& name, std::string* why) {
    std::string error;
    if (platform::write_output_file(name, data, &error)) return true;
    log_printf("%s\r\n", error.c_str());
    // Written on failure only, so a caller has to test the result and not the text.
    if (why) *why = error;
    return false;
}

bool load_model_cfg_record_file(const std::filesystem::path& name, kiv_model_cfg& rec, std::string& why,
                                FlowFault* fault) {
    // Set ahead of the returns it covers: a failed open or read leaves file_unreadable, a wrong
    // size or version leaves file_does_not_fit, and success ends with none.
    if (fault) *fault = FlowFault::file_unreadable;
    // Only a regular file: a FIFO or a device there would block the read.
    const platform::InputFilePtr in = platform::open_input_file(name, &why);
    if (!in) return false;
    // The extra byte tells a longer file from an exact one: 4096 bytes read back as 4096, while
    // 5000 bytes stop at 4097.
    std::array<std::uint8_t, kModelCfgSize + 1> buf{};
    const std::size_t got = std::fread(buf.data(), 1, buf.size(), in.get());
    const std::string file = platform::path_text(name);
    // Tested before the size, since a read error part way would otherwise be reported as a file
    // cut short.
    if (std::ferror(in.get())) {
        why = "cannot read " + file;
        return false;
    }
    if (fault) *fault = FlowFault::file_does_not_fit;
    if (got != kModelCfgSize) {
        std::error_code ec;
        // For a short file got is already the true size. For a long one it stops at 4097, so the
        // size is asked of the file system, and the message says "more than 4096" if that fails.
        const auto size = got > kModelCfgSize ? std::filesystem::file_size(name, ec) : got;
        why = file + " is no model configuration record file: it holds " +
              (ec ? std::string("more than 4096") : std::to_string(size)) + " bytes, a record file holds " +
              std::to_string(kModelCfgSize);
        return false;
    }
    // Filled and checked apart from rec, so that the caller's record keeps its contents on every
    // failure.
    kiv_model_cfg loaded;
    std::copy_n(buf.begin(), kModelCfgSize, loaded.bytes.begin());
    if (!model_cfg_version_info(loaded.version())) {
        char version[8];
        std::snprintf(version, sizeof version, "0x%04x", static_cast<unsigned>(loaded.version()));
        why = file + " holds a record of version " + version + ", which this program does not know";
        return false;
    }
    if (fault) *fault = FlowFault::none;
    rec = loaded;
    return true;
}

}  // namespace kiv
