/*
 * Runs one operation on a module played by a HID backend. ReplayBackend serves a byte buffer as
 * the module's answers: get_feature alone moves the position used_, and set_feature only looks at
 * it, so requests and answers fail together once the buffer is used up. RecordingBackend passes
 * calls on and collects successful answers in the layout ReplayBackend consumes.
 * run_module_operation opens a handle, sends it to one helper or library call, drops the result
 * and closes the handle.
 */
#include "module_answers.hpp"

#include <cerrno>
#include <cstring>
#include <memory>

#include "hid/transport.hpp"
#include "kivlib/dev_info.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/model_cfg_transfer.hpp"
#include "kivlib/raw_image.hpp"
#include "kivlib/version_str.hpp"

namespace kiv::fuzz {

// The path is the one open() accepts, and the ids are those run_module_operation() asks for and
// get_attributes() repeats, so these have to change together.
bool ReplayBackend::enumerate(std::vector<platform::HidInterface>& out) {
    out = {{"fuzz:0", kModuleVendorId, kProduct, 1, {}}};
    return true;
}

platform::hid_handle ReplayBackend::open(const std::string& path) { return path == "fuzz:0" ? 1 : -1; }

bool ReplayBackend::get_attributes(platform::hid_handle, std::uint16_t& vendor_id,
                                   std::uint16_t& product_id) {
    vendor_id = kModuleVendorId;
    product_id = kProduct;
    return true;
}

bool ReplayBackend::set_feature(platform::hid_handle, const std::uint8_t*, std::size_t) {
    // Once the answers run out the module refuses everything, so every loop ends.
    return used_ < answers_.size();
}

// Byte 0 is the report identifier and stays as the caller set it. The last answer may be short:
// with len 64 and 10 bytes left, 10 are copied, 53 are zeroed, and the next call fails.
bool ReplayBackend::get_feature(platform::hid_handle, std::uint8_t* data, std::size_t len) {
    if (len == 0 || used_ >= answers_.size()) return false;
    const std::size_t n = std::min(len - 1, answers_.size() - used_);
    std::memcpy(data + 1, answers_.data() + used_, n);
    std::memset(data + 1 + n, 0, len - 1 - n);
    used_ += n;
    return true;
}

platform::HidError ReplayBackend::last_error() const {
    // A refusal, never "not connected": that would only make the transport retry.
    return {EPIPE, "Broken pipe\r\n", false};
}

// A failed read leaves nothing in `answers`. A successful one adds exactly len - 1 bytes, the
// amount ReplayBackend takes for the same len, so replaying the same reads stays in step.
bool RecordingBackend::get_feature(platform::hid_handle h, std::uint8_t* data, std::size_t len) {
    if (!inner_.get_feature(h, data, len)) return false;
    if (len > 1) answers.insert(answers.end(), data + 1, data + len);
    return true;
}

namespace {

void header_and_queries(kiv_handle h) {
    kiv_fw_hdr hdr;
    std::uint32_t status = 0;
    (void)kiv_get_fw_hdr(h, &hdr, &status);
    std::uint32_t mode = 0;
    (void)kiv_get_fw_mode(h, &mode);
    std::uint32_t version = 2;
    (void)kiv_get_dev_ver(h, &version);
}

void version_strings(kiv_handle h) {
    kiv_ver_str rec;
    if (get_ver_str(h, &rec))
        for (int which : {ver_which::boot, ver_which::normal, ver_which::update}) (void)rec.text(which);
    int order = 0;
    (void)kiv_fw_ver_cmp(&order, h, ver_which::normal, kFwVer2_2_1103_1);
}

void camera_image(kiv_handle h) {
    for (std::uint32_t camera : {0u, 1u}) {
        auto image = std::make_unique<kiv_raw_image>();
        // A camera that gives no image is skipped, and the other one is still tried.
        if (!kiv_get_raw_image(h, camera, image.get())) continue;
        std::vector<std::uint8_t> pixels(kCamImagePixels);
        unpack_raw_pixels(pixels, image->data(), kCamImagePixels);
        (void)(image->checksum() == image->computed_checksum());
    }
}

void device_info(kiv_handle h) {
    kiv_fw_hdr hdr;
    (void)update_dev_info(h, &hdr, {}, {});
    (void)update_dev_info_newer_fw(h, nullptr, {}, {});
}

}  // namespace

// Without a handle there is nothing to close; past that check every case must leave by break, so
// that the close at the end is reached.
void run_module_operation(ModuleOperation op) {
    kiv_handle h = kiv_open_dev(kModuleVendorId, kProduct);
    if (h == kInvalidHandle) return;
    switch (op) {
        case ModuleOperation::header_and_queries:
            header_and_queries(h);
            break;
        case ModuleOperation::version_strings:
            version_strings(h);
            break;
        case ModuleOperation::camera_image:
            camera_image(h);
            break;
        case ModuleOperation::model_cfg: {
            auto buf = std::make_unique<std::array<std::uint8_t, kModelCfgReadBytes>>();
            (void)kiv_get_model_cfg(h, *buf);
            break;
        }
        case ModuleOperation::model_cfg_older_fw: {
            auto buf = std::make_unique<std::array<std::uint8_t, kModelCfgReadBytes>>();
            (void)kiv_get_model_cfg_older_fw(h, *buf);
            break;
        }
        case ModuleOperation::model_cfg_newer_fw: {
            std::vector<std::uint8_t> buf(kModelCfgMaxReadBytes);
            buf[0] = 0x00;
            buf[1] = 0x80;  // 32768 bytes wanted: every chunk the module may send
            (void)get_model_cfg_newer_fw(h, buf);
            break;
        }
        case ModuleOperation::device_info:
            device_info(h);
            break;
        // Listed so that the switch names every enumerator; it only opens and closes the module.
        case ModuleOperation::count:
            break;
    }
    kiv_close_dev(h);
}

}  // namespace kiv::fuzz
