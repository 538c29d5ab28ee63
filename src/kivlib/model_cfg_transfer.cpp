#include "kivlib/model_cfg_transfer.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec/bytes.hpp"
#include "kivlib/device_control.hpp"
#include "log/log.hpp"

namespace kiv {

namespace {

/* Report 9, 1024 bytes, read:
 *   0      report identifier 9
 *   1..2   offset of this chunk within the record
 *   3      not interpreted
 *   4..    up to 1020 record bytes from that offset on */
constexpr std::size_t kChunkOffsetAt = 1;
constexpr std::size_t kChunkDataAt = 4;

// Fetches `length` record bytes into `dst`. The report buffer is prepared once:
// the module fills it on every fetch.
bool read_chunks(kiv_handle handle, std::uint8_t* dst, std::size_t length, bool check_offsets) {
    std::array<std::uint8_t, kReportModelCfgLen> report{};
    report[0] = kReportModelCfg;
    std::size_t offset = 0;
    while (offset < length) {
        if (!_get_feature(handle, report.data(), report.size())) return false;
        if (check_offsets && codec::get_u16le(report, kChunkOffsetAt) != offset) return false;
        const std::size_t count = std::min(length - offset, kModelCfgChunkBytes);
        std::memcpy(dst + offset, report.data() + kChunkDataAt, count);
        offset += count;
    }
    return true;
}

bool fail(const char* function) {
    log_printf(" @ %s()\r\n", function);
    return false;
}

}  // namespace

bool kiv_get_model_cfg(kiv_handle handle, std::span<std::uint8_t, kModelCfgReadBytes> dst) {
    if (!kiv_set_dev_ctrl(handle, dev_ctrl::begin_model_cfg_read, 0)) return fail("kiv_get_model_cfg");
    if (!read_chunks(handle, dst.data(), dst.size(), true)) return fail("kiv_get_model_cfg");
    return true;
}

bool kiv_get_model_cfg_older_fw(kiv_handle handle, std::span<std::uint8_t, kModelCfgReadBytes> dst) {
    if (!read_chunks(handle, dst.data(), dst.size(), false)) return fail("kiv_get_model_cfg_r61");
    return true;
}

bool get_model_cfg_newer_fw(kiv_handle handle, std::span<std::uint8_t> dst) {
    const std::size_t length = codec::get_u16le(dst, 0);
    // A length beyond the caller's buffer would be written past its end.
    if (length > kModelCfgMaxReadBytes || length > dst.size()) return fail("get_model_cfg_r156");
    if (!kiv_set_dev_ctrl(handle, dev_ctrl::begin_model_cfg_read, 0)) return fail("get_model_cfg_r156");
    if (!read_chunks(handle, dst.data(), length, true)) return fail("get_model_cfg_r156");
    return true;
}

}  // namespace kiv
