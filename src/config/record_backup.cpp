#include "config/record_backup.hpp"

#include <cstdio>
#include <system_error>

#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "platform/wall_time.hpp"

namespace kiv {

namespace {

namespace fs = std::filesystem;

// More backups of one module, kind and version in one second than anybody
// makes; the names run out only here.
constexpr unsigned kMostNames = 1000000;

// `name`, then name-2.bin, name-3.bin, ...
fs::path nth_name(const std::string& name, unsigned n) {
    if (n == 1) return platform::utf8_path(name);
    if (n > kMostNames) return {};
    const fs::path first = platform::utf8_path(name);
    return platform::utf8_path(platform::path_text(first.stem()) + "-" + std::to_string(n) +
                               platform::path_text(first.extension()));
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
        // Created only under a name nothing holds: two Sets at once, in one
        // second, get two names, and an earlier backup is never replaced.
        const std::string name = backup_file_name(backup.module, kind, version, platform::local_timestamp());
        std::string why;
        if (!platform::write_new_output_file(
                backup.folder, [&](unsigned n) { return nth_name(name, n); }, record, &target, &why,
                platform::OutputSync::to_disk)) {
            if (error) *error = why;
            return false;
        }
        backup.written = target;
        return true;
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
