#include "config/record_backup.hpp"

#include <cstdio>
#include <system_error>

#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "platform/wall_time.hpp"

namespace kiv {

namespace {

namespace fs = std::filesystem;

// The first name in `folder` that nothing holds yet: `name`, then name-2.bin, ...
fs::path unused_name(const fs::path& folder, const std::string& name) {
    const fs::path first = folder / platform::utf8_path(name);
    const std::string stem = platform::path_text(first.stem());
    const std::string extension = platform::path_text(first.extension());
    fs::path candidate = first;
    for (unsigned n = 2;; ++n) {
        std::error_code ec;
        if (fs::symlink_status(candidate, ec).type() == fs::file_type::not_found) return candidate;
        if (n > 9999) return candidate;  // the writer then says why it cannot be used
        candidate = folder / platform::utf8_path(stem + "-" + std::to_string(n) + extension);
    }
}

}  // namespace

std::string backup_file_name(kiv_dev_id module, RecordKind kind, unsigned version,
                             const std::string& timestamp) {
    char text[96];
    if (kind == RecordKind::calibration)
        std::snprintf(text, sizeof text, "%04x-%04x_cali_v%u_%s.bin", module.vid, module.pid, version,
                      timestamp.c_str());
    else
        std::snprintf(text, sizeof text, "%04x-%04x_model_config_v0x%03x_%s.bin", module.vid, module.pid,
                      version, timestamp.c_str());
    return text;
}

bool write_record_backup(RecordBackup& backup, RecordKind kind, unsigned version,
                         std::span<const std::uint8_t> record, std::string* error) {
    backup.written.clear();
    fs::path target = backup.file;
    if (target.empty()) {
        std::error_code ec;
        if (!backup.folder.empty()) fs::create_directories(backup.folder, ec);
        if (ec) {
            if (error)
                *error = "cannot make the backup folder " + platform::path_text(backup.folder) + ": " +
                         ec.message();
            return false;
        }
        target = unused_name(backup.folder,
                             backup_file_name(backup.module, kind, version, platform::local_timestamp()));
    }
    std::string why;
    if (!platform::write_output_file(target, record, &why, platform::OutputSync::to_disk)) {
        if (error) *error = why;
        return false;
    }
    backup.written = target;
    return true;
}

}  // namespace kiv
