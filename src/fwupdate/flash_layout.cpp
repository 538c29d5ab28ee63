/*
 * Writes the parts of an image other than its normal code into flash through a flash builder
 * running on the module, then installs the normal code. One table, built from the image's two
 * headers, drives the bounds check, the CRC and the write loop, so all three see the same regions
 * in the same order. The whole procedure first loads the builder and checks the image, installs
 * the builder unless the module already runs it, and passes one stop point. After that come the
 * layout write and the image's own normal code.
 */
#include "fwupdate/flash_layout.hpp"

#include <array>
#include <memory>
#include <span>

#include "codec/crc32.hpp"
#include "fwupdate/default_model_cfg_file.hpp"
#include "fwupdate/flash_builder_file.hpp"
#include "fwupdate/normal_update.hpp"
#include "fwupdate/update_plan.hpp"
#include "fwupdate/update_progress.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/flash.hpp"
#include "log/log.hpp"

namespace kiv {

namespace {

// held is a view into the image, so a LayoutRegion must not outlive the fw_image it was built
// from. For the fixed areas it spans the whole array, and length says how much of that counts.
struct LayoutRegion {
    const char* label;                   // as the progress log shows it
    const char* name;                    // in failure messages
    std::span<const std::uint8_t> held;  // what the image holds for the region
    std::uint32_t address;
    std::uint32_t length;
};

// The regions in the order they are written, which is also the CRC chain's order.
// The normal code is not part of the layout.
std::array<LayoutRegion, 6> layout_regions(const fw_image& image) {
    // Offsets and lengths are taken from the headers as they stand; check_flash_layout_regions has
    // to pass before they are used for a write.
    const auto desc = [&](FwRegion r) { return image.hdr.region(r); };
    const FwRegionDesc ver = desc(FwRegion::version_string);
    const FwRegionDesc cfg = desc(FwRegion::model_config);
    const FwRegionDesc cali = desc(FwRegion::calibration);
    const FwRegionDesc update = desc(FwRegion::update_code);
    const kiv_fw_extra_hdr& x = image.extra_hdr;
    return {{
        {" Header... ", "header", image.hdr_copy, x.fw_hdr_offset, x.fw_hdr_length},
        {" Version String... ", "version string", image.ver_str_area, ver.offset, ver.length},
        {" Model Config... ", "model config", image.model_cfg_area, cfg.offset, cfg.length},
        {" Calibration Table... ", "calibration table", image.calibration, cali.offset, cali.length},
        {" Update Code... ", "update code", image.update_code, update.offset, update.length},
        {" Boot Loader... ", "boot loader", image.boot_loader, x.boot_loader_offset, x.boot_loader_length},
    }};
}

}  // namespace

bool check_flash_layout_regions(const fw_image& image) {
    for (const LayoutRegion& r : layout_regions(image)) {
        if (!check_layout_region_in_window(r.name, r.address, r.length)) return false;
        // Without this test the CRC and the write would read past the end of the image's storage.
        // The header area holds 0x4000 bytes, so a header length of 0x4001 is refused.
        if (r.length > r.held.size()) {
            log_printf("\r\nThe %s region is 0x%08x bytes long, but the image holds 0x%08zx bytes of it.\r\n",
                       r.name, r.length, r.held.size());
            return false;
        }
    }
    return true;
}

std::uint32_t flash_layout_crc(const fw_image& image) {
    std::uint32_t crc = 0;
    // Each result seeds the next call. A region longer than its bytes is left out of the chain,
    // not read past its end; write_flash_layout has refused such an image before it gets here.
    for (const LayoutRegion& r : layout_regions(image))
        if (r.length <= r.held.size()) crc = calc_crc32_from(crc, r.held.data(), r.length);
    return crc;
}

bool write_flash_layout(kiv_handle& handle, std::uint16_t&, std::uint16_t&, const fw_image& image) {
    if (!check_flash_layout_regions(image)) return false;
    const std::uint32_t crc = flash_layout_crc(image);
    log_printf("\r\n-> CRC = %08x\r\n", crc);
    // The expected CRC goes out ahead of the data, and the verdict is fetched after the last
    // region. The loop below must therefore keep the table order that the CRC was computed in.
    if (!kiv_set_update_hdr(handle, update_hdr_kind::range_check, kFlashLayoutBase, kFlashLayoutSize, crc)) {
        log_printf("Failed to request FW to check CRC\r\n");
        return false;
    }
    log_printf("Updating the flash layout, please wait....\r\n");
    const auto regions = layout_regions(image);
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const LayoutRegion& r = regions[i];
        report_update_step(UpdateStep::write_layout, static_cast<std::uint32_t>(i),
                           static_cast<std::uint32_t>(regions.size()));
        log_printf("%s", r.label);
        // The call takes an offset from kFlashLayoutBase, not a flash address. The subtraction
        // relies on the window check above: an address below the base would wrap to a huge
        // unsigned offset.
        if (!kiv_update_flash_code(handle, r.held.data(), r.address - kFlashLayoutBase, r.length)) {
            log_printf("Failed\r\n");
            return false;
        }
        log_printf(" Done\r\n");
    }
    report_update_step(UpdateStep::check_layout);
    log_printf("Check the CRC ... ");
    std::uint8_t result = 0;
    if (!kiv_get_update_hdr(handle, &result)) {
        log_printf("Failed to get CRC result\r\n");
        return false;
    }
    // Only the value 1 is a confirmation. Since result starts at 0, a call that succeeds without
    // setting it also counts as a failed check.
    if (result != 1) {
        log_printf(" Failed\r\n");
        return false;
    }
    log_printf(" OK\r\n");
    log_printf(" --> Update Flash Layout Successfully.\r\n");
    report_update_step(UpdateStep::layout_written);
    return true;
}

bool update_type_flash_layout(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                              const fw_image& image, const std::filesystem::path& flash_builder) {
    // The flash builder image is large (its areas); it lives for this update only.
    auto builder = std::make_unique<fw_image>();
    if (!load_flash_builder(builder.get(), flash_builder)) return false;
    // write_flash_layout repeats this check, but by then the builder has replaced the module's
    // normal code; here a bad region still costs the module nothing.
    if (!check_flash_layout_regions(image)) return false;

    std::uint32_t mode = 0;
    // A module already in flash builder mode goes straight to the layout. A failed mode query is
    // treated like any other mode, so the builder is installed.
    if (kiv_get_fw_mode(handle, &mode) && mode == fw_mode::flash_builder) {
        report_update_step(UpdateStep::builder_running);
        log_printf("Check the FW mode -> FlashBuilder Mode.\r\n");
        log_printf("Skip to update flashbuilder into device.\r\n");
    } else {
        // Not knowing the table is only a warning: the choice falls back to none, and the load
        // below runs with that choice.
        if (!check_default_model_cfg(handle, builder.get())) {
            log_printf("[Warning] Fail to determine default model config table.\r\n");
            builder->default_model_cfg = DefaultModelCfgTable::none;
        }
        // A table the module needs but the program cannot supply ends the update
        // here, before anything is written to the module.
        if (!load_default_model_cfg(builder->default_model_cfg, &builder->default_model_cfg_table))
            return false;
        report_update_step(UpdateStep::load_builder);
        if (!update_normal_code(handle, vid, pid, *builder)) {
            log_printf("Fail to update normal code\r\n");
            return false;
        }
    }
    // The flash builder runs; the layout is a whole, written and checked at once.
    if (stop_at_safe_point()) return false;
    // From here this function does not ask for a stop again, so the layout and the normal code
    // follow without a pause between them.
    if (!write_flash_layout(handle, vid, pid, image)) {
        log_printf("Failed to update the flash layout\r\n");
        return false;
    }
    // The layout leaves the normal code out, so the builder still stands in its place until this
    // call installs the image's own.
    if (!update_normal_code(handle, vid, pid, image)) {
        log_printf("Fail to update normal code\r\n");
        return false;
    }
    return true;
}

}  // namespace kiv
