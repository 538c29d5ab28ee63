#include "kivlib/diag.hpp"

#include <array>

#include "codec/bytes.hpp"
#include "log/log.hpp"

namespace kiv {

/* Report 5, 12 bytes, written only. The first little-endian word:
 *   bits 0..7    report identifier 5
 *   bit  8       always 1
 *   bits 9..10   camera index
 *   bits 11..31  selector
 * bytes 4..7 register number, bytes 8..11 register value. */
std::uint32_t cam_reg_word(std::uint32_t camera, std::uint32_t selector) {
    return kReportCamReg | (1u << 8) | ((camera & 0x3u) << 9) | ((selector & 0x1FFFFFu) << 11);
}

bool kiv_set_reg(kiv_handle handle, std::uint32_t camera, std::uint32_t selector, std::uint32_t reg,
                 std::uint32_t value) {
    std::array<std::uint8_t, kReportCamRegLen> report{};
    codec::put_u32le(report, 0, cam_reg_word(camera, selector));
    codec::put_u32le(report, 4, reg);
    codec::put_u32le(report, 8, value);
    if (!_set_feature(handle, report.data(), report.size())) {
        log_printf(" @ %s()\r\n", "kiv_set_reg");
        return false;
    }
    return true;
}

/* Report 7, 16 bytes, written then read:
 *   0      report identifier 7
 *   1      test item (sent) / result code (read)
 *   2      test parameter (sent)
 *   3..15  zero */
bool kiv_mt_cmd(kiv_handle handle, std::uint8_t item, std::uint8_t parameter, std::uint8_t* result) {
    std::array<std::uint8_t, kReportTestLen> report{};
    report[0] = kReportTest;
    report[1] = item;
    report[2] = parameter;
    if (!_set_feature(handle, report.data(), report.size()) ||
        !_get_feature(handle, report.data(), report.size())) {
        log_printf(" @ %s()\r\n", "kiv_mt_cmd");
        return false;
    }
    if (result) *result = report[1];
    return true;
}

}  // namespace kiv
