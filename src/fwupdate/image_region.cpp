/*
 * Supplies the steps that bring one region from file to memory: test its bounds, allocate its
 * buffer, read it. They are separate calls, and a caller has to make them in that order, because
 * the read takes the buffer's size on trust. The check and the read log their own failures, while
 * the allocation only returns false and leaves the message to its caller. A printer for the main
 * header's region table stands beside them.
 */
#include "fwupdate/image_region.hpp"

#include <new>

#include "fwupdate/check_failure.hpp"
#include "log/log.hpp"

namespace kiv {

// buffer must have room for length bytes; nothing here can test that.
bool read_image_region(ImageSource& file, std::uint8_t* buffer, std::uint64_t position,
                       std::uint32_t length) {
    if (!file.seek(position)) {
        log_check_failure(CheckKind::invalid, "\r\nFail to seek the normal code position.\r\n");
        return false;
    }
    // A short read is a failure too, as the rest of the buffer would not come from the file. Zero
    // length is refused before reading.
    if (length == 0 || file.read(buffer, length) != length) {
        log_check_failure(CheckKind::invalid, "\r\nFail to read the code.\r\n");
        return false;
    }
    return true;
}

bool check_image_region(ImageSource& file, const char* name, std::uint64_t position, std::uint32_t length,
                        std::uint32_t area_limit, LineEnd end) {
    const char* nl = end == LineEnd::crlf ? "\r\n" : "\n";
    // An area_limit of 0 switches this test off, so a caller with a fixed area must pass its real
    // limit. A length equal to the limit is accepted.
    if (area_limit != 0 && length > area_limit) {
        log_check_failure(CheckKind::invalid, "%sThe %s region is too long: 0x%08x bytes (at most 0x%08x).%s",
                          nl, name, length, area_limit, nl);
        return false;
    }
    std::uint64_t file_size = 0;
    if (!file.size(&file_size)) {
        log_check_failure(CheckKind::invalid, "%sFail to get the size of the file.%s", nl, nl);
        return false;
    }
    // Positions come from 32-bit fields plus a small base, so 64 bits cannot overflow here.
    if (position > file_size || length > file_size - position) {
        // The subtraction in the test runs only when position is within the file, so it cannot
        // wrap. In a file of 0x100 bytes, position 0x58 leaves 0xa8: a length of 0xa8 passes and
        // 0xa9 ends here.
        log_check_failure(CheckKind::invalid,
                          "%sThe %s region lies beyond the end of the file: 0x%08x bytes at file position "
                          "0x%08llx, the file holds 0x%08llx bytes.%s",
                          nl, name, length, static_cast<unsigned long long>(position),
                          static_cast<unsigned long long>(file_size), nl);
        return false;
    }
    return true;
}

bool allocate_image_buffer(std::vector<std::uint8_t>& buffer, std::uint32_t length) {
    if (length == 0) return false;
    try {
        // Replaces whatever the buffer held with zeros. A length that memory cannot meet becomes a
        // false result instead of an exception passing through the loader.
        buffer.assign(length, 0);
    } catch (const std::bad_alloc&) {
        buffer.clear();
        return false;
    }
    return true;
}

void log_fw_hdr_regions(const kiv_fw_hdr& hdr, bool closing_line) {
    const FwRegionDesc normal = hdr.region(FwRegion::normal_code);
    const FwRegionDesc update = hdr.region(FwRegion::update_code);
    const FwRegionDesc ver_str = hdr.region(FwRegion::version_string);
    const FwRegionDesc model_cfg = hdr.region(FwRegion::model_config);
    const FwRegionDesc cali = hdr.region(FwRegion::calibration);
    // The arguments must follow the format lines, as offset, length and CRC for each region. All
    // are printed as plain hex numbers, so a swapped pair would show only as wrong output.
    log_printf(
        "==============HDR=============\r\n"
        "normal code ofs:       0x%08x\r\n"
        "normal code length:    0x%08x\r\n"
        "normal code crc:       0x%08x\r\n"
        "update code ofs:       0x%08x\r\n"
        "update code length:    0x%08x\r\n"
        "update code crc:       0x%08x\r\n"
        "version string ofs:    0x%08x\r\n"
        "version string length: 0x%08x\r\n"
        "version string crc:    0x%08x\r\n"
        "model config ofs:      0x%08x\r\n"
        "model config length:   0x%08x\r\n"
        "model config crc:      0x%08x\r\n"
        "calibration ofs:       0x%08x\r\n"
        "calibration length:    0x%08x\r\n"
        "calibration crc:       0x%08x\r\n"
        "%s",
        normal.offset, normal.length, normal.crc, update.offset, update.length, update.crc, ver_str.offset,
        ver_str.length, ver_str.crc, model_cfg.offset, model_cfg.length, model_cfg.crc, cali.offset,
        cali.length, cali.crc, closing_line ? "==============================\r\n" : "");
}

}  // namespace kiv
