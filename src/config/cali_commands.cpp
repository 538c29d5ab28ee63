#include "config/cali_commands.hpp"

#include <algorithm>
#include <memory>

#include "codec/bytes.hpp"
#include "config/cali_ini.hpp"
#include "config/cali_txt.hpp"
#include "log/log.hpp"

namespace kiv {

namespace {

// The selected reader run on a buffer whose length word asks for all 8192 bytes.
bool read_module_record(cali_info_reader reader, kiv_handle handle, kiv_cali_info& record) {
    codec::put_u16le(record, cali_off::length, static_cast<std::uint16_t>(kCaliInfoSize));
    if (reader(handle, record)) return true;
    log_printf("Fail to get the calibration information.\r\n");
    return false;
}

}  // namespace

bool save_cali_info(const std::filesystem::path& path, kiv_handle handle, std::optional<kiv_cali_info>* record) {
    const cali_info_reader reader = _sel_get_cali_info(handle);
    if (!reader) {
        log_printf("Fail to find the appropriate function.\r\n");
        return false;
    }
    auto rec = std::make_unique<kiv_cali_info>();
    if (!read_module_record(reader, handle, *rec)) return false;
    if (record) *record = *rec;
    auto work = std::make_unique<kiv_cali_info>();
    if (!cali_info_to_work(*work, *rec)) {
        log_printf("Fail to convert the calibration information.\r\n");
        return false;
    }
    if ((*work)[cali_off::version] == 10) return cali_ini_write(path, *work);
    return cali_txt_write(path, *work);
}

bool load_cali_info(kiv_handle handle, const std::filesystem::path& path,
                    const cali_file_error_handler& on_file_error) {
    const cali_info_reader reader = _sel_get_cali_info(handle);
    const cali_info_writer writer = _sel_set_cali_info(handle);
    if (!reader || !writer) {
        log_printf("Fail to find the appropriate function.\r\n");
        return false;
    }
    auto rec = std::make_unique<kiv_cali_info>();
    if (!read_module_record(reader, handle, *rec)) return false;
    auto work = std::make_unique<kiv_cali_info>();
    if (!cali_info_to_work(*work, *rec)) {
        log_printf("Fail to convert the calibration information.\r\n");
        return false;
    }
    bool read = false;
    switch ((*rec)[cali_off::version]) {
        case 6:
            read = cali_txt_read(*work, path, on_file_error);
            break;
        case 9:
            read = cali_ini_read_v9(*work, path, on_file_error);
            break;
        case 10:
            read = cali_ini_read_v10(*work, path, on_file_error);
            break;
        default:  // version 5 is read only
            break;
    }
    if (!read) return false;
    if (!cali_info_from_work(*rec, *work)) {
        log_printf("Fail to convert the calibration information.\r\n");
        return false;
    }
    if (writer(handle, *rec)) return true;
    log_printf("Fail to set the calibration information.\r\n");
    return false;
}

bool restore_cali_record(kiv_handle handle, std::span<const std::uint8_t> saved) {
    const cali_info_reader reader = _sel_get_cali_info(handle);
    const cali_info_writer writer = _sel_set_cali_info(handle);
    if (!reader || !writer) {
        log_printf("Fail to find the appropriate function.\r\n");
        return false;
    }
    auto rec = std::make_unique<kiv_cali_info>();
    if (!read_module_record(reader, handle, *rec)) return false;
    const unsigned module_length = codec::get_u16le(*rec, cali_off::length);
    const unsigned module_version = (*rec)[cali_off::version];
    const unsigned saved_length = codec::get_u16le(saved, cali_off::length);
    const unsigned saved_version = codec::get_u8(saved, cali_off::version);
    if (saved.size() < 4 || saved.size() > kCaliInfoSize || saved_length > saved.size() || saved_length < 4) {
        log_printf("The saved calibration record (%zu bytes, length word %u) is not a whole record.\r\n",
                   saved.size(), saved_length);
        return false;
    }
    if (saved_length != module_length || saved_version != module_version) {
        log_printf("The saved calibration record (length %u, version %u) does not fit the module's record "
                   "(length %u, version %u).\r\n",
                   saved_length, saved_version, module_length, module_version);
        return false;
    }
    std::copy(saved.begin(), saved.end(), rec->begin());
    if (writer(handle, *rec)) return true;
    log_printf("Fail to set the calibration information.\r\n");
    return false;
}

}  // namespace kiv
