/*
 * Captures one packed camera image over feature reports and unpacks its 9-bit pixels. A capture is
 * a fixed sequence: start the image, enter calibration mode, collect chunks in offset order, leave
 * calibration mode, stop the image, then compare checksums. One report buffer carries commands out
 * and answers in, so the two closing commands are built from the word it last held.
 */
#include "kivlib/raw_image.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "codec/bytes.hpp"
#include "log/log.hpp"
#include "platform/clock.hpp"

namespace kiv {

using codec::get_u32le;
using codec::put_u32le;

std::uint16_t kiv_raw_image::checksum() const { return codec::get_u16le(bytes, kRawImageDataSize); }

std::uint16_t kiv_raw_image::computed_checksum() const {
    std::uint16_t sum = 0;
    // The sum wraps at 16 bits: 6144 bytes of 255 add up to 1566720, which is kept as 59392.
    for (std::size_t i = 0; i < kRawImageDataSize; ++i) sum = static_cast<std::uint16_t>(sum + bytes[i]);
    return sum;
}

namespace {

using Report = std::array<std::uint8_t, kReportRawImageLen>;

std::uint32_t control(const Report& r) { return get_u32le(r, 0); }
void set_control(Report& r, std::uint32_t word) { put_u32le(r, 0, word); }

// Receives the image chunks into `image`; false (and logged) when they do not all arrive in order.
bool receive_image(kiv_handle handle, Report& report, kiv_raw_image& image) {
    std::size_t own_offset = 0;
    unsigned not_ready = 0;
    // The 6146 bytes take seven data reports: six of 1020 bytes, then 26 bytes at offset 6120.
    while (own_offset < kRawImageSize) {
        if (!_get_feature(handle, report.data(), report.size())) {
            log_printf("Fail to get feature.\r\n");
            log_printf(" @ %s()\r\n", "kiv_get_raw_image");
            return false;
        }
        std::uint32_t word = control(report);
        if (!(word & raw_ctrl::data_or_calib)) {
            // Only not-ready answers in a row count, since a data report resets the counter.
            // Thirty are each followed by a 100 ms pause; the 31st gives up.
            if (++not_ready > kRawImageNotReadyMax) {
                log_printf("Wait the image ready timeout.\r\n");
                log_printf(" @ %s()\r\n", "kiv_get_raw_image");
                return false;
            }
            platform::sleep_ms(kRawImageNotReadyPauseMs);
            continue;
        }
        not_ready = 0;
        std::uint32_t offset = (word & raw_ctrl::offset_mask) >> raw_ctrl::offset_shift;
        // A skipped or repeated chunk ends the capture before it is copied; earlier chunks stay in
        // the image.
        if (offset != own_offset) {
            log_printf("report offset: %u, offset: %u\r\n", offset, static_cast<unsigned>(own_offset));
            log_printf(" @ %s()\r\n", "kiv_get_raw_image");
            return false;
        }
        std::size_t n = std::min(kRawImageSize - own_offset, kRawImageChunk);
        std::memcpy(image.bytes.data() + own_offset, report.data() + 4, n);
        own_offset += n;
    }
    return true;
}

}  // namespace

bool kiv_get_raw_image(kiv_handle handle, std::uint32_t camera, kiv_raw_image* image) {
    if (!image) return false;
    Report report{};
    std::uint32_t word =
        kReportRawImage | ((camera << raw_ctrl::camera_shift) & raw_ctrl::camera_mask) | raw_ctrl::start;
    set_control(report, word);
    if (!_set_feature(handle, report.data(), report.size())) {
        log_printf("Fail to set feature to start the image.\r\n");
        log_printf(" @ %s()\r\n", "kiv_get_raw_image");
        return false;
    }

    // The camera bits are kept from the start command, while start, stop and offset are cleared.
    word = (word | raw_ctrl::data_or_calib) & ~(raw_ctrl::start | raw_ctrl::stop | raw_ctrl::offset_mask);
    set_control(report, word);
    if (!_set_feature(handle, report.data(), report.size())) {
        log_printf("Fail to set feature to enter the calibration mode.\r\n");
        log_printf(" @ %s()\r\n", "kiv_get_raw_image");
        return false;
    }

    bool received = receive_image(handle, report, *image);

    // Whatever happened above, the module must not stay in calibration mode with
    // the image running. The buffer still holds the module's last answer.
    set_control(report, control(report) & ~raw_ctrl::data_or_calib);
    if (!_set_feature(handle, report.data(), report.size())) {
        log_printf("Fail to set feature to leave the calibration mode.\r\n");
        log_printf(" @ %s()\r\n", "kiv_get_raw_image");
        return false;
    }
    set_control(report, (control(report) & ~raw_ctrl::start) | raw_ctrl::stop);
    if (!_set_feature(handle, report.data(), report.size())) {
        log_printf("Fail to set feature to stop the image.\r\n");
        log_printf(" @ %s()\r\n", "kiv_get_raw_image");
        return false;
    }

    std::uint16_t sum = image->computed_checksum();
    if (sum != image->checksum()) {
        log_printf("Checksum error: AP: 0x%04x, FW: 0x%04x\r\n", sum, image->checksum());
        log_printf(" @ %s()\r\n", "kiv_get_raw_image");
        return false;
    }
    // A matching checksum is not enough: an image still all zero because no chunk came has sum 0
    // and checksum 0, and only this flag reports the failure.
    return received;
}

bool probe_raw_image(kiv_handle handle, int flag) {
    if (flag != 0) return false;
    auto scratch = std::make_unique<kiv_raw_image>();
    return kiv_get_raw_image(handle, 0, scratch.get());
}

void unpack_raw_pixels(std::span<std::uint8_t> out, std::span<const std::uint8_t> in, std::size_t count) {
    // Each group turns 9 packed bytes into 8 pixels and is written whole or not at all, so a count
    // of 12 yields 16 pixels if both buffers have room.
    for (std::size_t g = 0; 8 * g < count && 8 * g + 8 <= out.size() && 9 * g + 9 <= in.size(); ++g) {
        const std::uint8_t* src = in.data() + 9 * g;
        // Pixel i starts at bit i of byte i. The right shift drops its lowest bit and the next
        // byte supplies the top i + 1 bits: bytes 0x02, 0x01 hold 0x102 for pixel 0, which becomes
        // 0x81.
        for (unsigned i = 0; i < 8; ++i)
            out[8 * g + i] = static_cast<std::uint8_t>((src[i] >> (i + 1)) | (src[i + 1] << (7 - i)));
    }
}

}  // namespace kiv
