/*
 * Moves calibration records between the module and files, and compares or restores them. Saving
 * reads the record, converts it to a work form and writes that to a file. Loading and comparing
 * share plan_set, which lays the file over the module's values and fills a PlannedWrite without
 * calling the writer; comparing stops there. Loading and restoring end in write_planned, where the
 * record as read is backed up before the selected writer runs. Failures are noted in a
 * FlowFailure, and most of them are logged as well.
 */
#include "config/cali_commands.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "codec/bytes.hpp"
#include "config/cali_file_check.hpp"
#include "config/cali_ini.hpp"
#include "config/cali_txt.hpp"
#include "config/record_backup.hpp"
#include "config/unwritten_keys.hpp"
#include "config/value_report.hpp"
#include "log/log.hpp"
#include "platform/path_text.hpp"
#include "platform/profile_file.hpp"
#include "platform/stop_request.hpp"

namespace kiv {

namespace {

bool no_cali_function(FlowFailure& failure) {
    log_printf("Fail to find the appropriate function.\r\n");
    return failure.note(
        FlowFault::module,
        "The module's firmware version could not be read, so its calibration cannot be moved.");
}

// The selected reader run on a buffer whose length word asks for all 8192 bytes.
bool read_module_record(cali_info_reader reader, kiv_handle handle, kiv_cali_info& record,
                        FlowFailure& failure) {
    codec::put_u16le(record, cali_off::length, static_cast<std::uint16_t>(kCaliInfoSize));
    if (reader(handle, record)) return true;
    log_printf("Fail to get the calibration information.\r\n");
    return failure.note(FlowFault::module, "The module's calibration record could not be read.");
}

// Serves both directions: the module's record into the work form, and the work form back into a
// record.
bool not_converted(const_cali_buffer record, FlowFailure& failure) {
    log_printf("Fail to convert the calibration information.\r\n");
    return failure.note(FlowFault::file_does_not_fit, "The module's calibration record is version " +
                                                          std::to_string(record[cali_off::version]) +
                                                          ", which has no file form.");
}

// A file that cannot be used: the reason in the log, then the caller's box.
bool refuse_file(const std::string& why, FlowFault fault, const cali_file_error_handler& on_file_error,
                 FlowFailure& failure) {
    log_printf("%s.\r\n", why.c_str());
    if (on_file_error) on_file_error(kCaliFileErrorText, kCaliFileErrorCaption);
    return failure.note(fault, why + ".");
}

// A write about to be made: the module's record as read and what goes over it.
struct PlannedWrite {
    cali_info_writer writer = nullptr;
    // Kept unchanged after the read: it is what the backup saves and what the planned record is
    // compared with.
    kiv_cali_info held{};
    kiv_cali_info record{};
    FileValueReport values;               // what the file's values gave besides the record
    std::vector<UnwrittenKey> unwritten;  // the file's keys the Set does not write
};

// Everything a Set does before it writes: the file checked, the module's
// record read, the file laid over it. *file_refused: the caller's box was called.
bool plan_set(kiv_handle handle, const std::filesystem::path& path,
              const cali_file_error_handler& on_file_error, PlannedWrite& plan, FlowFailure& failure,
              bool* file_refused) {
    // The wrapper below notes whether a reader called the box, which later tells an unreadable
    // file from settings that do not fit.
    bool boxed = false;
    const cali_file_error_handler box = [&](std::string_view text, std::string_view caption) {
        boxed = true;
        if (file_refused) *file_refused = true;
        if (on_file_error) on_file_error(text, caption);
    };
    // A file that fails this check is refused before the handle is used at all.
    CaliFileContent file;
    std::string why;
    if (!inspect_cali_file(path, file, &why))
        return refuse_file(why, file.read ? FlowFault::file_does_not_fit : FlowFault::file_unreadable, box,
                           failure);
    const cali_info_reader reader = select_get_cali_info(handle);
    plan.writer = select_set_cali_info(handle);
    if (!reader || !plan.writer) return no_cali_function(failure);
    if (!read_module_record(reader, handle, plan.held, failure)) return false;
    auto work = std::make_unique<kiv_cali_info>();
    if (!cali_info_to_work(*work, plan.held)) return not_converted(plan.held, failure);
    // Copied before the file's values go in, because the readers below change work in place.
    const auto module_work = std::make_unique<kiv_cali_info>(*work);  // the module's values as Get shows them
    const std::uint8_t version = plan.held[cali_off::version];
    if (version == 5) {
        log_printf("The module's calibration record is version 5, which can be read but not written.\r\n");
        return failure.note(
            FlowFault::file_does_not_fit,
            "The module's calibration record is version 5, which can be read but not written.");
    }
    // An empty text means that the file's form suits the record version. This is settled before a
    // reader chosen by that version gets the file.
    if (const std::string mismatch = cali_file_form_mismatch(path, file.form, version); !mismatch.empty())
        return refuse_file(mismatch, FlowFault::file_does_not_fit, box, failure);
    bool read = false;
    switch (version) {
        case 6:
            // Version 6 is read from the bytes already in memory, while the ini readers are given
            // the path and the box.
            read = cali_txt_read_text(*work, file.bytes, path, &plan.values);
            break;
        case 9:
            read = cali_ini_read_v9(*work, path, box, &plan.values);
            break;
        default:  // 10
            read = cali_ini_read_v10(*work, path, box, &plan.values);
            break;
    }
    if (!read) {
        const std::string name = platform::path_text(path);
        // A value the record cannot hold as written: the box, with the reason.
        if (plan.values.refused()) {
            box(kCaliFileErrorText, kCaliFileErrorCaption);
            return failure.note(FlowFault::file_does_not_fit, plan.values.refusal_summary());
        }
        // The readers fail on a file they cannot read (the box), or on settings the register list cannot
        // hold.
        return boxed ? failure.note(FlowFault::file_unreadable, "Cannot read " + name + ".")
                     : failure.note(FlowFault::file_does_not_fit,
                                    "The camera settings of " + name +
                                        " need more register entries than the module's list holds.");
    }
    if (file.form == cali_file_form::ini) {
        const platform::ProfileFile ini(path);
        // The comparison needs module_work, since work holds the file's values by now.
        plan.unwritten = cali_ini_unwritten_keys(ini, *module_work, version);
        warn_unwritten(ini, plan.unwritten, plan.values);
    }
    // Starting from the module's own bytes means that a byte the conversion does not set keeps the
    // value it has in the module.
    plan.record = plan.held;
    if (!cali_info_from_work(plan.record, *work)) return not_converted(plan.held, failure);
    return true;
}

// True means that the caller must give up, with the outcome already in options. It may be asked
// only while nothing has been written, as its message says so.
bool stop_requested(CaliSetOptions& options) {
    if (platform::stop_level() == platform::StopLevel::none) return false;
    log_printf("Stopped on request before anything was written to the module.\r\n");
    options.stopped = true;
    options.failure.note(FlowFault::stopped,
                         "The Set was stopped on request before anything was written to the module.");
    return true;
}

// The backup of the module's record, then the write: nothing is written
// without the backup, nor after a stop request that came before the write.
bool write_planned(kiv_handle handle, const PlannedWrite& plan, CaliSetOptions& options,
                   const std::filesystem::path& default_folder) {
    // Asked once before the backup and again after it, since a request may come while the backup
    // is being written.
    if (stop_requested(options)) return false;
    RecordBackup backup;
    backup.file = options.backup_file;
    backup.folder = options.backup_folder.empty() ? default_folder : options.backup_folder;
    backup.module = options.module;
    std::string error;
    // The bytes saved are those read while planning; the module is not read again.
    if (!write_record_backup(backup, RecordKind::calibration, plan.held[cali_off::version], plan.held,
                             &error)) {
        const std::string why =
            "The module's calibration record could not be saved before the write, so nothing was written: " +
            error + ".";
        log_printf("%s\r\n", why.c_str());
        return options.failure.note(FlowFault::file_not_written, why);
    }
    // Set even if the stop check below ends the Set, so the caller can tell that a backup file
    // exists.
    options.backup_written = backup.written;
    const std::string saved = platform::path_text(backup.written);
    log_printf("The module's calibration record as read is saved in %s.\r\n", saved.c_str());
    if (stop_requested(options)) return false;
    // From here on a first stop request lets the write and the module's check finish.
    options.writing_began = true;
    // writing_began stays set when the writer fails, which tells such a failure from one that came
    // before the write.
    if (plan.writer(handle, plan.record)) return true;
    log_printf("Fail to set the calibration information.\r\n");
    log_printf("The module's calibration record may be incomplete; %s holds it as it was.\r\n",
               saved.c_str());
    return options.failure.note(FlowFault::module,
                                "The module did not take the calibration record: the write or the module's "
                                "check of it failed.");
}

}  // namespace

bool save_cali_info(const std::filesystem::path& path, kiv_handle handle,
                    std::optional<kiv_cali_info>* record, FlowFailure* failure) {
    FlowFailure local;
    FlowFailure& fail = failure ? *failure : local;
    const cali_info_reader reader = select_get_cali_info(handle);
    if (!reader) return no_cali_function(fail);
    auto rec = std::make_unique<kiv_cali_info>();
    if (!read_module_record(reader, handle, *rec, fail)) return false;
    // Handed over before the conversion, so the caller has the record even when no file can be
    // made from it.
    if (record) *record = *rec;
    auto work = std::make_unique<kiv_cali_info>();
    if (!cali_info_to_work(*work, *rec)) return not_converted(*rec, fail);
    std::string why;
    // The version is taken from the converted copy, not from the record as read: 10 goes to the
    // ini writer, any other to the text writer.
    const bool written = (*work)[cali_off::version] == 10 ? cali_ini_write(path, *work, &why)
                                                          : cali_txt_write(path, *work, &why);
    return written || fail.note(FlowFault::file_not_written, why + ".");
}

bool load_cali_info(kiv_handle handle, const std::filesystem::path& path,
                    const cali_file_error_handler& on_file_error, CaliSetOptions* options) {
    CaliSetOptions defaults;
    CaliSetOptions& opt = options ? *options : defaults;
    auto plan = std::make_unique<PlannedWrite>();
    const bool planned = plan_set(handle, path, on_file_error, *plan, opt.failure, &opt.file_refused);
    // Copied before the result is looked at, so warnings gathered by a plan that failed are passed
    // on too.
    opt.warnings = plan->values.warnings();
    if (!planned) return false;
    // The last argument counts only when the options name no folder; the backup folder then sits
    // beside the calibration file.
    return write_planned(handle, *plan, opt, path.parent_path() / kBackupFolderName);
}

// Runs the same planning as a Set and stops before write_planned, so no backup is made, and
// changes stays as it was if planning fails.
bool diff_cali_info(kiv_handle handle, const std::filesystem::path& path, std::vector<cali_change>& changes,
                    const cali_file_error_handler& on_file_error, FlowFailure* failure,
                    std::vector<std::string>* warnings) {
    FlowFailure local;
    auto plan = std::make_unique<PlannedWrite>();
    if (!plan_set(handle, path, on_file_error, *plan, failure ? *failure : local, nullptr)) return false;
    changes = cali_diff(plan->held, plan->record);
    // Then the keys whose edits a Set would pass over.
    for (const UnwrittenKey& k : plan->unwritten) changes.push_back({k.key, k.module, k.value, false, k.why});
    if (warnings) *warnings = plan->values.value_warnings();
    return true;
}

// Puts saved bytes back as they are, without the work form or a file reader. Their length and
// version are compared with the module's record, and the write then goes through the same backup
// and stop checks as a Set.
bool restore_cali_record(kiv_handle handle, std::span<const std::uint8_t> saved, CaliSetOptions* options) {
    CaliSetOptions defaults;
    CaliSetOptions& opt = options ? *options : defaults;
    auto plan = std::make_unique<PlannedWrite>();
    const cali_info_reader reader = select_get_cali_info(handle);
    plan->writer = select_set_cali_info(handle);
    if (!reader || !plan->writer) return no_cali_function(opt.failure);
    if (!read_module_record(reader, handle, plan->held, opt.failure)) return false;
    const unsigned module_length = codec::get_u16le(plan->held, cali_off::length);
    const unsigned module_version = plan->held[cali_off::version];
    const unsigned saved_length = codec::get_u16le(saved, cali_off::length);
    const unsigned saved_version = codec::get_u8(saved, cali_off::version);
    // The length word may be smaller than the data but not larger: 8192 bytes with a length word
    // of 1024 pass, 1000 bytes with that word do not.
    if (saved.size() < 4 || saved.size() > kCaliInfoSize || saved_length > saved.size() || saved_length < 4) {
        const std::string why = "The saved calibration record (" + std::to_string(saved.size()) +
                                " bytes, length word " + std::to_string(saved_length) +
                                ") is not a whole record.";
        log_printf("%s\r\n", why.c_str());
        return opt.failure.note(FlowFault::file_does_not_fit, why);
    }
    if (saved_length != module_length || saved_version != module_version) {
        const std::string why =
            "The saved calibration record (length " + std::to_string(saved_length) + ", version " +
            std::to_string(saved_version) + ") does not fit the module's record (length " +
            std::to_string(module_length) + ", version " + std::to_string(module_version) + ").";
        log_printf("%s\r\n", why.c_str());
        return opt.failure.note(FlowFault::file_does_not_fit, why);
    }
    // Bytes past the end of a shorter saved record come from the module's own: with 1024 saved
    // bytes, those from offset 1024 on stay as they were read.
    plan->record = plan->held;
    std::copy(saved.begin(), saved.end(), plan->record.begin());
    return write_planned(handle, *plan, opt, kBackupFolderName);
}

}  // namespace kiv
