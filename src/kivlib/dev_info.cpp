#include "kivlib/dev_info.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/model_cfg_transfer.hpp"
#include "kivlib/version_str.hpp"
#include "log/log.hpp"

namespace kiv {

using codec::get_u16le;
using codec::put_u16le;

bool wait_dev_free(kiv_handle handle) {
    for (unsigned reads = 0; reads < kBusyReadsMax; ++reads) {
        std::uint32_t status = 0;
        if (!kiv_get_fw_hdr(handle, nullptr, &status)) {
            log_printf("Fail to get the firmware header.");
            log_printf(" @ %s()\r\n", "wait_dev_free");
            return false;
        }
        if (!(status & fw_status::busy)) return true;
    }
    log_printf("Wait the device timeout.");
    return false;
}

/* Report 11, 1024 bytes, set:
 *   0      0x0B
 *   1..3   zero
 *   4..5   area offset of this chunk (16 bits, wraps)
 *   6..7   chunk length, at most 1016
 *   8..    chunk data
 * The report is cleared once per call: after a short last chunk the tail
 * still holds the previous chunk's bytes, as the module has always seen it. */
bool set_dev_info(kiv_handle handle, std::uint16_t offset, const std::uint8_t* data, std::uint32_t len) {
    std::array<std::uint8_t, kReportDevInfoLen> report{};
    report[0] = kReportDevInfo;
    for (std::uint32_t sent = 0; sent < len;) {
        if (!wait_dev_free(handle)) {
            log_printf(" @ %s()\r\n", "set_dev_info");
            return false;
        }
        const auto chunk = static_cast<std::uint16_t>(std::min<std::uint32_t>(len - sent, kDevInfoChunkMax));
        put_u16le(report, 4, static_cast<std::uint16_t>(offset + sent));
        put_u16le(report, 6, chunk);
        std::memcpy(report.data() + 8, data + sent, chunk);
        if (!_set_feature(handle, report.data(), report.size())) {
            log_printf(" @ %s()\r\n", "set_dev_info");
            return false;
        }
        sent += chunk;
    }
    return true;
}

namespace {

// The three firmware generations of the device-information writer.
enum class Gen { current, newer_fw, older_fw };

constexpr std::uint16_t kVerStrRecordOld = 0x100;
constexpr std::uint16_t kVerStrRecordNew = 0x101;
constexpr std::uint16_t kModelCfgV101 = 0x101;
constexpr std::uint16_t kModelCfgV102 = 0x102;
constexpr std::uint16_t kModelCfgV103 = 0x103;

class DevInfoWriter {
public:
    DevInfoWriter(Gen gen, kiv_handle handle)
        : gen_(gen),
          handle_(handle),
          name_(gen == Gen::older_fw ? "_update_dev_info_r61" : "_update_dev_info"),
          area_(gen == Gen::current ? 0x9000 : 0x10000, 0xFF) {}

    bool run(kiv_fw_hdr* hdr, std::span<const std::uint8_t> ver_str, std::span<const std::uint8_t> model_cfg);

private:
    void location() const { log_printf(" @ %s()\r\n", name_); }
    // The newer firmware's writer names no location once the records are gathered.
    void late_location() const {
        if (gen_ != Gen::newer_fw) location();
    }
    std::span<std::uint8_t> area_at(std::size_t off) { return std::span(area_).subspan(off); }
    bool caller_records_fit(std::span<const std::uint8_t> ver_str,
                            std::span<const std::uint8_t> model_cfg) const;
    bool gather_model_cfg(std::span<const std::uint8_t> model_cfg);
    bool fill_record_lengths();
    bool write_area();
    bool verify(kiv_fw_hdr* hdr);

    Gen gen_;
    kiv_handle handle_;
    const char* name_;
    std::vector<std::uint8_t> area_;  // image of the area, 0xFF where nothing was supplied
    kiv_fw_hdr written_;              // the header as written (also the area's first 68 bytes)
    std::uint32_t model_cfg_send_len_ = kDevInfoModelCfgLen;
    std::optional<std::uint16_t> caller_cfg_len_;  // newer firmware: the length word of a caller's record
};

bool DevInfoWriter::caller_records_fit(std::span<const std::uint8_t> ver_str,
                                       std::span<const std::uint8_t> model_cfg) const {
    const std::size_t ver_need = gen_ == Gen::older_fw ? kDevInfoVerStrOldLen : kDevInfoVerStrLen;
    if (!ver_str.empty() && ver_str.size() < ver_need) return false;
    if (model_cfg.empty()) return true;
    switch (gen_) {
        case Gen::current:
            return model_cfg.size() >= kDevInfoModelCfgLen;
        case Gen::older_fw:
            return model_cfg.size() >= kDevInfoModelCfgOldLen;
        case Gen::newer_fw: {
            const std::uint16_t len = get_u16le(model_cfg, 0);
            return model_cfg.size() >= 2 && len <= kDevInfoModelCfgMax && len <= model_cfg.size();
        }
    }
    return false;
}

bool DevInfoWriter::gather_model_cfg(std::span<const std::uint8_t> model_cfg) {
    auto dst = area_at(dev_info_off::model_config);
    if (!model_cfg.empty()) {
        std::size_t take = kDevInfoModelCfgLen;
        if (gen_ == Gen::older_fw) take = kDevInfoModelCfgOldLen;
        if (gen_ == Gen::newer_fw) {
            caller_cfg_len_ = get_u16le(model_cfg, 0);
            take = *caller_cfg_len_;
        }
        std::copy_n(model_cfg.begin(), take, dst.begin());
        return true;
    }
    bool ok = false;
    switch (gen_) {
        case Gen::current:
            ok = kiv_get_model_cfg(handle_, dst.first<kModelCfgReadBytes>());
            break;
        case Gen::older_fw:
            ok = kiv_get_model_cfg_older_fw(handle_, dst.first<kModelCfgReadBytes>());
            break;
        case Gen::newer_fw: {
            // The reader takes the wanted length from the record's length word.
            const auto header_len =
                static_cast<std::uint16_t>(written_.region(FwRegion::model_config).length);
            put_u16le(dst, 0, header_len);
            ok = get_model_cfg_newer_fw(handle_, dst);
            // The record is written back with its own length: where that is more
            // than the header said, the rest is read too, or the erased area's
            // 0xFF would go out in place of the module's bytes.
            const std::uint16_t record_len = get_u16le(dst, 0);
            if (ok && record_len > header_len && record_len <= kDevInfoModelCfgMax)
                ok = get_model_cfg_newer_fw(handle_, dst);
            break;
        }
    }
    if (!ok) location();
    return ok;
}

// Sets the version-string and model-configuration lengths and CRCs in the
// header; false when the model configuration claims more than the area holds.
bool DevInfoWriter::fill_record_lengths() {
    const auto ver = area_at(dev_info_off::version_string);
    const auto cfg = area_at(dev_info_off::model_config);
    std::uint32_t ver_len = kDevInfoVerStrLen;
    std::uint32_t cfg_len = kDevInfoModelCfgLen;

    if (gen_ == Gen::newer_fw) {
        // The caller's length word, even one of 0 or 1 that copies less than the
        // word itself: the area behind it is erased and would give 0xFFxx.
        cfg_len = caller_cfg_len_ ? *caller_cfg_len_ : get_u16le(cfg, 0);
        // A module record may claim more than the area can hold.
        if (cfg_len > kDevInfoModelCfgMax) return false;
        model_cfg_send_len_ = cfg_len;
    } else if (gen_ == Gen::older_fw) {
        const std::uint16_t ver_version = get_u16le(ver, 2);
        if (ver_version == kVerStrRecordOld)
            ver_len = kDevInfoVerStrOldLen;
        else if (ver_version != kVerStrRecordNew)
            log_printf("Fail model config version.");
        const std::uint16_t cfg_version = get_u16le(cfg, 2);
        if (cfg_version == kModelCfgV101) {
            cfg_len = kDevInfoModelCfgOldLen;
        } else if (cfg_version != kModelCfgV102 && cfg_version != kModelCfgV103) {
            log_printf("Fail model config version.");
            location();
            cfg_len = get_u16le(cfg, 0);
            if (cfg_len > cfg.size()) return false;  // the CRC would run past the area
        }
    }

    auto set = [&](FwRegion region, std::span<const std::uint8_t> rec, std::uint32_t len) {
        FwRegionDesc d = written_.region(region);
        d.length = len;
        d.crc = calc_crc32(rec.data(), len);
        written_.set_region(region, d);
    };
    set(FwRegion::version_string, ver, ver_len);
    set(FwRegion::model_config, cfg, cfg_len);
    std::copy(written_.bytes.begin(), written_.bytes.end(), area_.begin());
    return true;
}

bool DevInfoWriter::write_area() {
    // Older firmware takes the header through report 3 first; its answer does not matter.
    if (gen_ == Gen::older_fw) kiv_set_fw_hdr(handle_, &written_, 0);
    const bool ok = set_dev_info(handle_, dev_info_off::header, area_.data(), kFwHdrSize) &&
                    set_dev_info(handle_, dev_info_off::version_string,
                                 area_.data() + dev_info_off::version_string, kDevInfoVerStrLen) &&
                    set_dev_info(handle_, dev_info_off::model_config,
                                 area_.data() + dev_info_off::model_config, model_cfg_send_len_);
    if (!ok) late_location();
    return ok;
}

bool DevInfoWriter::verify(kiv_fw_hdr* hdr) {
    if (!wait_dev_free(handle_)) {
        if (gen_ == Gen::current) location();
        return false;
    }
    kiv_fw_hdr readback;
    if (!kiv_get_fw_hdr(handle_, &readback, nullptr)) {
        log_printf("Fail to get the firmware header.");
        late_location();
        return false;
    }
    if (readback != written_) {
        if (gen_ == Gen::current) location();
        log_printf("Fail to update the firmware header.");
        if (gen_ == Gen::older_fw) location();
        return false;
    }
    if (!kiv_set_fw_hdr(handle_, &written_, fw_request::check_ver_str | fw_request::check_model_cfg) ||
        !wait_dev_free(handle_)) {
        late_location();
        return false;
    }
    kiv_fw_hdr reported;
    std::uint32_t status = 0;
    if (!kiv_get_fw_hdr(handle_, &reported, &status)) {
        late_location();
        return false;
    }
    const bool ver_ok = status & fw_status::ver_str_ok;
    const bool cfg_ok = status & fw_status::model_cfg_ok;
    if (ver_ok && cfg_ok) {
        if (hdr) *hdr = reported;
        return true;
    }
    if (gen_ != Gen::older_fw) {
        if (!ver_ok) log_printf("Check CRC error for VERSION STRING.\n");
        if (!cfg_ok) log_printf("Check CRC error for MODEL CONFIG.\n");
    }
    late_location();
    return false;
}

bool DevInfoWriter::run(kiv_fw_hdr* hdr, std::span<const std::uint8_t> ver_str,
                        std::span<const std::uint8_t> model_cfg) {
    // Refused before any traffic: a caller record shorter than what is taken from it.
    if (!caller_records_fit(ver_str, model_cfg)) return false;

    if (!wait_dev_free(handle_)) {
        if (gen_ == Gen::current) location();
        return false;
    }
    if (hdr) {
        written_ = *hdr;
    } else if (!kiv_get_fw_hdr(handle_, &written_, nullptr)) {
        log_printf("Fail to get the firmware header.");
        location();
        return false;
    }

    auto ver = area_at(dev_info_off::version_string);
    if (!ver_str.empty()) {
        std::copy_n(ver_str.begin(), gen_ == Gen::older_fw ? kDevInfoVerStrOldLen : kDevInfoVerStrLen,
                    ver.begin());
    } else {
        kiv_ver_str module_rec;
        if (!kiv_get_version_str(handle_, &module_rec)) {
            location();
            return false;
        }
        std::copy(module_rec.bytes.begin(), module_rec.bytes.end(), ver.begin());
    }

    if (!gather_model_cfg(model_cfg)) return false;
    if (!fill_record_lengths()) return false;
    if (!write_area()) return false;
    return verify(hdr);
}

}  // namespace

bool update_dev_info(kiv_handle handle, kiv_fw_hdr* hdr, std::span<const std::uint8_t> ver_str,
                     std::span<const std::uint8_t> model_cfg) {
    return DevInfoWriter(Gen::current, handle).run(hdr, ver_str, model_cfg);
}

bool update_dev_info_newer_fw(kiv_handle handle, kiv_fw_hdr* hdr, std::span<const std::uint8_t> ver_str,
                              std::span<const std::uint8_t> model_cfg) {
    return DevInfoWriter(Gen::newer_fw, handle).run(hdr, ver_str, model_cfg);
}

bool update_dev_info_older_fw(kiv_handle handle, kiv_fw_hdr* hdr, std::span<const std::uint8_t> ver_str,
                              std::span<const std::uint8_t> model_cfg) {
    return DevInfoWriter(Gen::older_fw, handle).run(hdr, ver_str, model_cfg);
}

}  // namespace kiv
