#include "config/model_cfg_module.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "codec/bytes.hpp"
#include "config/algo_param.hpp"
#include "config/algo_param_pack.hpp"
#include "config/model_cfg_layout1.hpp"
#include "config/model_cfg_layout2.hpp"
#include "kivlib/dev_info.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/version_str.hpp"
#include "log/log.hpp"
#include "platform/path_text.hpp"

namespace kiv {

namespace {

// The device version words of modules whose 0x102 record takes an old-style
// algorithm block, and the block each takes.
constexpr std::uint16_t kAlgoV12 = 0x102;
constexpr std::uint16_t kAlgoV13 = 0x103;
constexpr std::uint16_t kAlgoV14 = 0x104;
constexpr std::uint32_t kDevVerQuery = 2;

// Version 0x103 goes out as record version 1.3 with algorithm block version 2.0.
constexpr std::uint16_t kRestampedAlgoVersion = 0x200;

bool find_function_failed(FlowFailure* failure) {
    log_printf("Fail to find the appropriate function.\r\n");
    return note_failure(
        failure, FlowFault::module,
        "The module's firmware version could not be read, so its model configuration cannot be "
        "moved.");
}

// A reason the write is refused, logged as an error and noted.
bool refuse_write(FlowFailure* failure, const std::string& why) {
    log_printf("[Error] %s\r\n", why.c_str());
    return note_failure(failure, FlowFault::file_does_not_fit, why);
}

// The module's normal code version as its version strings give it.
std::string normal_code_version(kiv_handle handle) {
    // Used only inside a refusal message, so an unreadable version becomes text there and does not
    // add a second failure.
    kiv_ver_str ver;
    if (!get_ver_str(handle, &ver)) return "(unreadable)";
    return ver.text(ver_which::normal);
}

// The fixed block's fields must all be named: one the definitions do not name
// would be sent as 0 over the value the module holds.
bool every_field_named(std::size_t fields, unsigned minor, FlowFailure* failure) {
    // The first `fields` entries of algo_fixed_fields() are tested, so each block version uses a
    // leading part of that one list. The loop goes on after the first miss to count the others:
    // with three missing and the first at index 5, the message names that parameter, "(field 5)"
    // and "and 2 more".
    std::size_t missing = 0;
    std::string first;
    for (std::size_t i = 0; i < fields; ++i) {
        if (algo_param_find(algo_fixed_fields()[i].name) >= 0) continue;
        if (missing++ == 0)
            first = std::string(algo_fixed_fields()[i].name) + " (field " + std::to_string(i) + ")";
    }
    if (missing == 0) return true;
    return refuse_write(failure, "The definition file " + platform::path_text(algo_param_def_path()) +
                                     " names no parameter " + first +
                                     (missing > 1 ? " and " + std::to_string(missing - 1) + " more" : "") +
                                     " of algorithm block 1." + std::to_string(minor) +
                                     ": the module would get 0 for " + (missing > 1 ? "them" : "it") +
                                     ". Nothing was written.");
}

bool prepare_v102(kiv_handle handle, const kiv_model_cfg& rec, kiv_model_cfg& tx, FlowFailure* failure) {
    model_cfg_to_v102(tx, rec);
    const auto block = std::span(tx.bytes).subspan<v102_tx_off::algo_block, kAlgoFixedBlockBytes>();
    // A query the module refused names no device version: the fallback word
    // (0x101) is none the module gave, and no block is built for it.
    std::uint16_t dev_ver = kDevVerWordFallback;
    if (!read_dev_ver_word(handle, &dev_ver)) {
        log_printf("The device version could not be read.\r\n");
        return note_failure(failure, FlowFault::module,
                            "The module's device version could not be read, so no algorithm parameter block "
                            "can be built for its version 0x102 record. Nothing was written.");
    }
    void (*pack)(algo_fixed_block, const_algo_param_block) = nullptr;
    std::size_t fields = 0;
    switch (dev_ver) {
        case kAlgoV12:
            pack = algo_param_pack_v12, fields = kAlgoFixedFieldsV12;
            break;
        case kAlgoV13:
            pack = algo_param_pack_v13, fields = kAlgoFixedFieldsV13;
            break;
        case kAlgoV14:
            pack = algo_param_pack_v14, fields = kAlgoFixedFieldsV14;
            break;
        default: {
            log_printf("No algorithm parameter block for device version 0x%04x.\r\n", dev_ver);
            char text[112];
            std::snprintf(
                text, sizeof text,
                "The module's device version 0x%04x names no algorithm parameter block for a version "
                "0x102 record.",
                dev_ver);
            return note_failure(failure, FlowFault::file_does_not_fit, text);
        }
    }
    // The block is built by name: guessed names would send values to the wrong parameters.
    if (algo_param_names_are_guesses())
        return refuse_write(
            failure,
            "The algorithm parameter names in " + platform::path_text(algo_param_def_path()) +
                " are the program's placeholder, not the product's: a version 0x102 module would get "
                "an algorithm block built from guessed names. Put the product's " +
                kAlgoParamDefFileName + " beside the program, in " +
                platform::path_text(algo_param_def_path().parent_path()) +
                ", and run the Set again. Nothing was written.");
    if (!every_field_named(fields, dev_ver & 0xFF, failure)) return false;
    pack(block, algo_param_block_of(rec));
    return true;
}

// How many bytes of a prepared record the module is given: the writers' rule.
std::size_t bytes_sent(const ModelCfgWritePlan& plan) {
    // The older writer sends a fixed count whatever the record says; otherwise the count is the
    // length word of the prepared record, which need not equal that of the record it was made
    // from.
    return plan.older_writer ? kDevInfoModelCfgOldLen : plan.tx.length();
}

}  // namespace

bool read_model_cfg(kiv_handle handle, kiv_model_cfg& buf, FlowFailure* failure) {
    const model_cfg_reader reader = select_get_model_cfg(handle);
    if (!reader) return find_function_failed(failure);
    // The size asked for is placed in the buffer's own length word before the reader gets the
    // buffer.
    buf.set_length(static_cast<std::uint16_t>(kModelCfgSize));
    return reader(handle, buf.bytes) ||
           note_failure(failure, FlowFault::module, "The module's model configuration could not be read.");
}

bool load_model_cfg_definitions(FlowFailure* failure) {
    std::string why;
    if (load_algo_param_def(&why)) return true;
    log_printf("Fail to load the model configuration definition.\n");
    return note_failure(failure, FlowFault::file_unreadable,
                        "The algorithm parameter definitions could not be loaded: " + why);
}

bool read_module_model_cfg(kiv_handle handle, kiv_model_cfg& rec, FlowFailure* failure) {
    // Clearing first keeps bytes of an earlier record from showing behind whatever the reader
    // delivers.
    rec = kiv_model_cfg{};
    if (read_model_cfg(handle, rec, failure)) return true;
    log_printf("Fail to get the model configuration.\n");
    return false;
}

// Zero doubles as the mark for an unreadable record, and plan_model_cfg_write tests for it. No
// failure is noted here, so the caller has to word its own.
std::uint16_t get_model_cfg_ver(kiv_handle handle) {
    kiv_model_cfg scratch;
    if (!read_model_cfg(handle, scratch)) return 0;
    return scratch.version();
}

bool read_dev_ver_word(kiv_handle handle, std::uint16_t* word) {
    std::uint32_t value = kDevVerQuery;
    if (!kiv_get_dev_ver(handle, &value)) return false;
    *word = static_cast<std::uint16_t>((value >> 16) * 256u + (value & 0xFFFF));
    return true;
}

std::uint16_t get_dev_ver_word(kiv_handle handle) {
    std::uint16_t word = kDevVerWordFallback;
    read_dev_ver_word(handle, &word);
    return word;
}

bool plan_model_cfg_write(kiv_handle handle, const kiv_model_cfg& rec, ModelCfgWritePlan& plan,
                          ModelCfgWriteFor purpose, FlowFailure* failure) {
    // Besides dropping an earlier plan, this supplies the zero-filled `tx` that the 0x101 and
    // 0x102 cases rely on.
    plan = ModelCfgWritePlan{};
    plan.writer = select_set_model_cfg(handle);
    if (!plan.writer) return find_function_failed(failure);
    plan.older_writer = plan.writer == &kiv_set_model_cfg_older_fw;
    // The module is read once more here, so the version is current even when the caller holds a
    // record read earlier.
    plan.version = get_model_cfg_ver(handle);

    char version[8];
    std::snprintf(version, sizeof version, "0x%03x", static_cast<unsigned>(plan.version));
    const ModelCfgVersionInfo* info = model_cfg_version_info(plan.version);
    if (!info || info->write_form == ModelCfgWriteForm::none) {
        // An unreadable record and an unsupported version both arrive here; version 0 is reported
        // as a module fault, the others as a file that does not fit.
        if (plan.version == 0)
            return note_failure(failure, FlowFault::module,
                                "The module's model configuration could not be read again before the write.");
        return note_failure(
            failure, FlowFault::file_does_not_fit,
            std::string("A model configuration of record version ") + version + " cannot be written.");
    }
    // The older writer takes 305 bytes and sends 0xFF behind them, up to 4096:
    // only a record of 305 bytes (version 0x101) survives it.
    if (plan.older_writer && plan.version != model_cfg_version::v101) {
        // For version 0x102 the message gives the transmitted length, 3582, since that is what
        // would be sent, not the record's own length.
        const unsigned length = plan.version == model_cfg_version::v102 ? kV102TxLength : rec.length();
        return refuse_write(failure, std::string("A model configuration of record version ") + version +
                                         " (" + std::to_string(length) +
                                         " bytes) cannot be written to this module: its normal code " +
                                         normal_code_version(handle) +
                                         " is older than 2.2.1103.1 and writes only the first 305 bytes, "
                                         "with 0xFF over the rest. Nothing was written.");
    }

    kiv_model_cfg& tx = plan.tx;
    switch (plan.version) {
        case model_cfg_version::v101:
            std::copy_n(rec.bytes.begin(), kLayout1BaseBytes, tx.bytes.begin());
            break;
        case model_cfg_version::v102:
            if (!prepare_v102(handle, rec, tx, failure)) return false;
            break;
        case model_cfg_version::v103: {
            tx = rec;
            // A restore leaves before the restamping, so the saved record goes back byte for byte.
            if (purpose == ModelCfgWriteFor::restore) break;
            tx.set_version(model_cfg_version::v103);
            const auto block = algo_param_block_of(tx);
            // The block's version word is stored low byte first: 0x200 puts 0x00 at byte 2 and
            // 0x02 at byte 3.
            codec::put_u8(block, 2, kRestampedAlgoVersion & 0xFF);
            codec::put_u8(block, 3, kRestampedAlgoVersion >> 8);
            break;
        }
        case model_cfg_version::v112:
        case model_cfg_version::v113:
            tx = rec;
            break;
        // Each version that model_cfg_version_info gives a write form needs a case above; one
        // without a case ends here with nothing prepared.
        default:
            return false;
    }
    return true;
}

// Plans with the default purpose, so a version 0x103 record is restamped. It takes no backup and
// reports no reason beyond the log.
bool write_model_cfg(kiv_handle handle, const kiv_model_cfg& rec) {
    ModelCfgWritePlan plan;
    if (!plan_model_cfg_write(handle, rec, plan)) return false;
    return plan.writer(handle, plan.tx.bytes);
}

kiv_model_cfg model_cfg_after_write(const kiv_model_cfg& module, const ModelCfgWritePlan& plan) {
    kiv_model_cfg after = module;
    if (plan.version == model_cfg_version::v102 && !plan.older_writer) {
        // The copy starts at offset 4, so the module keeps its own length and version words and
        // does not take on the transmitted form's length of 3582. It covers 222 - 4 = 218 bytes.
        std::copy_n(plan.tx.bytes.begin() + layout2_off::vid,
                    layout2_off::sensor_reg_table - layout2_off::vid, after.bytes.begin() + layout2_off::vid);
        // The table sits at 3294 in the transmitted form but at 222 in the module's record; its 72
        // * 4 = 288 bytes move back there.
        std::copy_n(plan.tx.bytes.begin() + v102_tx_off::sensor_reg_table, kSensorRegTableBytes,
                    after.bytes.begin() + layout2_off::sensor_reg_table);
        return after;
    }
    // The length word is 16 bits wide and could name more than the 4096 bytes both buffers hold,
    // hence the cap.
    const std::size_t sent = std::min(bytes_sent(plan), kModelCfgSize);
    std::copy_n(plan.tx.bytes.begin(), sent, after.bytes.begin());
    // The older writer fills the rest of the 4096 bytes it writes with 0xFF.
    if (plan.older_writer)
        std::fill(after.bytes.begin() + static_cast<std::ptrdiff_t>(sent), after.bytes.end(), 0xFF);
    return after;
}

}  // namespace kiv
