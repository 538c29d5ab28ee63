/*
 * Loads a legacy image in one forward pass, where each read or skip starts at the position the
 * previous one left, so the steps cannot be reordered. The header's lengths are checked before a
 * buffer is taken, and the code must match the header's CRC before the version string is read. A
 * failed load may leave header and version bytes behind, but no code buffer.
 */
#include "fwupdate/legacy_image.hpp"

#include "codec/crc32.hpp"
#include "fwupdate/check_failure.hpp"
#include "fwupdate/flash_fit.hpp"
#include "fwupdate/image_region.hpp"
#include "log/log.hpp"

namespace kiv {

bool load_fw_image_legacy(ImageSource& file, fw_image_legacy* image) {
    release_fw_image(image);
    image->ver_str = kiv_ver_str_8bit{};

    if (file.read(image->hdr.bytes.data(), kFwHdrSize) != kFwHdrSize) {
        log_check_failure(CheckKind::invalid, "\nFail to read the firmware header.\n");
        return false;
    }
    log_fw_hdr_regions(image->hdr, true);

    const FwRegionDesc normal = image->hdr.region(FwRegion::normal_code);
    // Only the length is used: the version record is expected right after code and calibration.
    // With offset 0, 1000 code bytes and 200 calibration bytes it starts at 68 + 1000 + 200 =
    // 1268.
    const std::uint32_t cali_length = image->hdr.region(FwRegion::calibration).length;
    if (!file.skip(normal.offset)) {
        log_check_failure(CheckKind::invalid, "\nFail to seek the normal code position.\n");
        return false;
    }
    if (normal.length == 0) {
        log_check_failure(CheckKind::invalid, "\nFail to allocate the code buffer.\n");
        return false;
    }
    if (!check_normal_code_size("normal code", normal.length, LineEnd::lf)) return false;
    // The code is read from the current position, which is 68 + its offset.
    if (!check_image_region(file, "normal code", kFwHdrSize + std::uint64_t{normal.offset}, normal.length, 0,
                            LineEnd::lf))
        return false;
    if (!allocate_image_buffer(image->normal_code, normal.length)) {
        log_check_failure(CheckKind::invalid, "\nFail to allocate the code buffer.\n");
        return false;
    }
    bool ok = false;
    std::uint32_t crc = 0;
    // A skip past the end can succeed, so an oversized calibration length may surface only as a
    // failed version string read.
    if (file.read(image->normal_code.data(), normal.length) != normal.length)
        log_check_failure(CheckKind::invalid, "\nFail to read the code.\n");
    // The header carries the code's CRC: a damaged file must not reach the module.
    else if ((crc = calc_crc32(image->normal_code.data(), normal.length)) != normal.crc)
        log_check_failure(CheckKind::invalid,
                          "\nFail to check the normal code CRC: 0x%08x (header) != 0x%08x (normal code)\n",
                          normal.crc, crc);
    else if (!file.skip(cali_length))
        log_check_failure(CheckKind::invalid, "\nFail to seek the version string position.\n");
    else if (file.read(image->ver_str.bytes.data(), kVerStr8BitSize) != kVerStr8BitSize)
        log_check_failure(CheckKind::invalid, "\nFail to read the version string.\n");
    else
        ok = true;
    if (!ok) release_fw_image(image);
    return ok;
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
void release_fw_image(fw_image_legacy* image) { std::vector<std::uint8_t>().swap(image->normal_code); }

}  // namespace kiv
