/*
 * Turns an image file into a loaded fw_image and refuses it unless its regions agree with the
 * headers. The loader clears the image, reads both headers, tests that the regions fit before
 * reading one, then takes the regions in a fixed order and checks each before the next. Code, boot
 * loader and calibration land in vectors sized to their length; the header copy, version string
 * and model config go to fixed areas. Both public loaders share this path and differ only in
 * whether the identifiers must match a module.
 */
#include "fwupdate/image_file.hpp"

#include <algorithm>
#include <cstring>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "fwupdate/check_failure.hpp"
#include "fwupdate/flash_fit.hpp"
#include "fwupdate/image_region.hpp"
#include "log/log.hpp"

namespace kiv {

using codec::get_u16le;
using codec::get_u32le;
using codec::put_u32le;

// The braces fill the members in declaration order, so that order must stay the file's order.
// bytes must hold at least 20 bytes.
kiv_fw_extra_hdr kiv_fw_extra_hdr::decode(std::span<const std::uint8_t> bytes) {
    return {get_u32le(bytes, 0), get_u32le(bytes, 4), get_u32le(bytes, 8), get_u32le(bytes, 12),
            get_u32le(bytes, 16)};
}

// The inverse of decode: the same five offsets, so encoding a decoded header gives the same 20
// bytes back. out needs room for all of them.
void kiv_fw_extra_hdr::encode(std::span<std::uint8_t> out) const {
    put_u32le(out, 0, fw_hdr_offset);
    put_u32le(out, 4, fw_hdr_length);
    put_u32le(out, 8, boot_loader_offset);
    put_u32le(out, 12, boot_loader_length);
    put_u32le(out, 16, boot_loader_crc);
}

namespace {

// clear() would keep the capacity. Swapping with an empty temporary hands the memory to the
// temporary, which frees it at the end of the statement.
void release(std::vector<std::uint8_t>& buffer) { std::vector<std::uint8_t>().swap(buffer); }

// Where one region goes: an allocated buffer, or a fixed area of the image.
struct RegionTarget {
    const char* name;  // for the bounds messages
    FwRegionDesc desc;
    // A target sets either buffer or area. A null area selects the allocated path, which then
    // needs alloc_message as well.
    std::vector<std::uint8_t>* buffer = nullptr;
    const char* alloc_message = nullptr;
    std::uint8_t* area = nullptr;
    std::uint32_t area_size = 0;
};

// Takes the region's buffer and reads it; on success *bytes are the bytes read.
bool read_region(ImageSource& file, const RegionTarget& r, std::span<const std::uint8_t>* bytes) {
    // The sum is made in 64 bits, so an offset near 4 GiB cannot wrap. Flash offset 0x1000 is read
    // at file position 0x1058, which is 88 bytes further on.
    const std::uint64_t position = kImageRegionBase + r.desc.offset;
    std::uint8_t* dest = r.area;
    if (!dest) {
        // An empty buffer cannot be allocated; a region beyond the file gets none.
        if (r.desc.length == 0) {
            log_check_failure(CheckKind::invalid, "%s", r.alloc_message);
            return false;
        }
        // Limit 0 means there is no fixed area to overrun. The file size is then the bound, and it
        // also caps the allocation, since a length can't exceed the bytes left in the file.
        if (!check_image_region(file, r.name, position, r.desc.length, 0, LineEnd::crlf)) return false;
        if (!allocate_image_buffer(*r.buffer, r.desc.length)) {
            log_check_failure(CheckKind::invalid, "%s", r.alloc_message);
            return false;
        }
        dest = r.buffer->data();
    } else if (!check_image_region(file, r.name, position, r.desc.length, r.area_size, LineEnd::crlf)) {
        return false;
    }
    // A zero length for a fixed area gets through the bounds check and is refused here, because
    // read_image_region fails on it.
    if (!read_image_region(file, dest, position, r.desc.length)) {
        log_check_failure(CheckKind::invalid, "Failed to read buffer from file\r\n");
        return false;
    }
    *bytes = {dest, r.desc.length};
    return true;
}

// The spans passed in are as long as a 32-bit region length, so the cast loses nothing.
std::uint32_t crc_of(std::span<const std::uint8_t> bytes) {
    return calc_crc32(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// A null module skips only the comparison; an unknown record version fails either way.
bool match_model_cfg(std::span<const std::uint8_t> model_cfg, const kiv_dev_id* module) {
    kiv_dev_id file_id;
    if (!image_model_cfg_ids(model_cfg, &file_id)) {
        log_check_failure(CheckKind::invalid, "Failed to check model_cfg version from file\r\n");
        return false;
    }
    if (module && !(file_id == *module)) {
        log_printf("Failed to compare vid/pid with file\r\n");
        // A file for another module is not logged as a check failure: the identifiers it names are
        // passed on instead.
        note_other_module(file_id);
        return false;
    }
    return true;
}

bool load_regions(ImageSource& file, fw_image* img, const kiv_dev_id* module) {
    // Each read points this at exactly the region's bytes, so a CRC never covers the unused rest
    // of a fixed area.
    std::span<const std::uint8_t> got;

    const FwRegionDesc normal = img->hdr.region(FwRegion::normal_code);
    if (!read_region(file,
                     {"normal code", normal, &img->normal_code, "\r\nFail to allocate the code buffer.\r\n"},
                     &got))
        return false;
    // The first block that fails ends the load, so the order of the blocks decides which message a
    // file with several bad regions gives.
    if (std::uint32_t crc = crc_of(got); crc != normal.crc) {
        log_check_failure(
            CheckKind::invalid,
            "\r\nFail to check the normal code CRC: 0x%08x (header) != 0x%08x (normal code)\r\n", normal.crc,
            crc);
        return false;
    }

    const FwRegionDesc update = img->hdr.region(FwRegion::update_code);
    if (!read_region(
            file,
            {"update code", update, &img->update_code, "\r\nFail to allocate the update code buffer.\r\n"},
            &got))
        return false;
    if (std::uint32_t crc = crc_of(got); crc != update.crc) {
        log_check_failure(
            CheckKind::invalid,
            "\r\nFail to check the update code CRC: 0x%08x (header) != 0x%08x (update code)\r\n", update.crc,
            crc);
        return false;
    }

    const kiv_fw_extra_hdr& extra = img->extra_hdr;
    // The main header has no entry for the boot loader. Building a descriptor from the extra
    // header lets it take the same path as the others.
    const FwRegionDesc boot{extra.boot_loader_offset, extra.boot_loader_length, extra.boot_loader_crc};
    if (!read_region(
            file,
            {"boot loader", boot, &img->boot_loader, "\r\nFail to allocate the update code buffer.\r\n"},
            &got))
        return false;
    if (std::uint32_t crc = crc_of(got); crc != boot.crc) {
        log_check_failure(
            CheckKind::invalid,
            "\r\nFail to check the boot loader code CRC: 0x%08x (header) != 0x%08x ( boot loader)\r\n",
            boot.crc, crc);
        return false;
    }

    // The header copy carries no CRC of its own: it must repeat the file's header.
    const FwRegionDesc hdr_copy{extra.fw_hdr_offset, extra.fw_hdr_length, 0};
    if (!read_region(
            file, {"header copy", hdr_copy, nullptr, nullptr, img->hdr_copy.data(), kImageHdrCopyArea}, &got))
        return false;
    // The comparison runs over the size of the header, not over fw_hdr_length. With a length of 64
    // the last four bytes would be compared with the zeros that load put in the area, not with a
    // previous file's bytes.
    if (!std::equal(img->hdr.bytes.begin(), img->hdr.bytes.end(), img->hdr_copy.begin())) {
        log_check_failure(CheckKind::invalid, "Fial to check the FW header.\r\n");
        return false;
    }

    // The limit is kImageVerStrMax, not the size of the area: load later copies the same number of
    // bytes into ver_str, which a longer string would overrun.
    const FwRegionDesc ver_str = img->hdr.region(FwRegion::version_string);
    if (!read_region(file,
                     {"version string", ver_str, nullptr, nullptr, img->ver_str_area.data(), kImageVerStrMax},
                     &got))
        return false;
    if (std::uint32_t crc = crc_of(got); crc != ver_str.crc) {
        log_check_failure(
            CheckKind::invalid,
            "\r\nFail to check the version string CRC: 0x%08x (header) != 0x%08x (version string)\r\n",
            ver_str.crc, crc);
        return false;
    }

    const FwRegionDesc model_cfg = img->hdr.region(FwRegion::model_config);
    if (!read_region(
            file,
            {"model config", model_cfg, nullptr, nullptr, img->model_cfg_area.data(), kImageModelCfgArea},
            &got))
        return false;
    if (std::uint32_t crc = crc_of(got); crc != model_cfg.crc) {
        log_check_failure(
            CheckKind::invalid,
            "\r\nFail to check the model config CRC: 0x%08x (header) != 0x%08x (model config)\r\n",
            model_cfg.crc, crc);
        return false;
    }
    // This follows the CRC test, so the identifiers come from verified bytes. The whole area is
    // passed, and a record too short to reach them reads as zeros.
    if (!match_model_cfg(img->model_cfg_area, module)) return false;

    // Calibration comes after the identifier match, so a file for another module is turned away
    // before this region is read.
    const FwRegionDesc cali = img->hdr.region(FwRegion::calibration);
    if (!read_region(
            file,
            {"calibration", cali, &img->calibration, "\r\nFail to allocate the update code buffer.\r\n"},
            &got))
        return false;
    if (std::uint32_t crc = crc_of(got); crc != cali.crc) {
        log_check_failure(
            CheckKind::invalid,
            "\r\nFail to check the calibration CRC: 0x%08x (header) != 0x%08x (calibration)\r\n", cali.crc,
            crc);
        return false;
    }
    return true;
}

bool load(ImageSource& file, fw_image* img, const kiv_dev_id* module) {
    // A reused image must not carry a previous file's bytes into the checks.
    release_fw_image(img);
    // release_fw_image frees only the vectors; the fixed areas have to be cleared here.
    img->hdr_copy.fill(0);
    img->ver_str_area.fill(0);
    img->model_cfg_area.fill(0);
    img->ver_str = kiv_ver_str{};
    img->default_model_cfg = DefaultModelCfgTable::none;

    // Reading starts wherever the source stands, so callers must hand it over at the start of the
    // file. The extra header then follows directly at offset 68.
    if (file.read(img->hdr.bytes.data(), kFwHdrSize) != kFwHdrSize) {
        log_check_failure(CheckKind::invalid, "\r\nFail to read the firmware header.\r\n");
        return false;
    }
    std::array<std::uint8_t, kFwExtraHdrSize> extra{};
    if (file.read(extra.data(), extra.size()) != extra.size()) {
        log_check_failure(CheckKind::invalid, "\r\nFail to read the extra header.\r\n");
        return false;
    }
    img->extra_hdr = kiv_fw_extra_hdr::decode(extra);

    // The header values are logged before they are judged, so a refused file still shows its
    // numbers. The closing line is left out because the extra header's table continues below.
    log_fw_hdr_regions(img->hdr, false);
    const kiv_fw_extra_hdr& x = img->extra_hdr;
    log_printf(
        "===========Extra HDR===========\r\n"
        "fw header ofs:         0x%08x\r\n"
        "fw header length:      0x%08x\r\n"
        "bootloader ofs:        0x%08x\r\n"
        "bootloader length:     0x%08x\r\n"
        "bootloader crc:        0x%08x\r\n"
        "===============================\r\n",
        x.fw_hdr_offset, x.fw_hdr_length, x.boot_loader_offset, x.boot_loader_length, x.boot_loader_crc);
    // Regions that could not go where the header puts them are refused before
    // any of them is read: a length of 2 GiB costs nothing here.
    if (!check_image_regions_fit(img->hdr, img->extra_hdr)) return false;

    if (!file.seek(0)) {
        log_check_failure(CheckKind::invalid, "\r\nFail to seek to position 0.\r\n");
        return false;
    }
    // Regions read before the failing one already own buffers, and releasing them here keeps a
    // failed load free of any. The headers and fixed areas keep what was read.
    if (!load_regions(file, img, module)) {
        release_fw_image(img);
        return false;
    }

    // The read above accepted at most kImageVerStrMax bytes, so the copy fits, and ver_str was
    // reset beforehand, so nothing older follows the string.
    const std::uint32_t ver_len = img->hdr.region(FwRegion::version_string).length;
    std::copy_n(img->ver_str_area.begin(), ver_len, img->ver_str.bytes.begin());
    img->default_model_cfg = DefaultModelCfgTable::none;
    return true;
}

}  // namespace

// The identifiers stand in different places in the two model configuration layouts.
bool image_model_cfg_ids(std::span<const std::uint8_t> model_cfg, kiv_dev_id* ids) {
    // The record version is the 16-bit value at byte 2, and model_cfg must reach byte 7. With
    // bytes 4 to 7 being 34 12 78 56, versions 0x101 and 0x112 give vendor 0x5678 and product
    // 0x1234; 0x102 and 0x103 give them the other way round.
    switch (get_u16le(model_cfg, 2)) {
        case 0x101:
        case 0x112:
            *ids = {get_u16le(model_cfg, 6), get_u16le(model_cfg, 4)};
            return true;
        case 0x102:
        case 0x103:
            *ids = {get_u16le(model_cfg, 4), get_u16le(model_cfg, 6)};
            return true;
        default:
            // *ids keeps its old value here, so callers must look at the result first.
            return false;
    }
}

bool load_fw_image(std::uint16_t vendor, std::uint16_t product, ImageSource& file, fw_image* image) {
    const kiv_dev_id module{vendor, product};
    return load(file, image, &module);
}

bool load_fw_image_without_module(ImageSource& file, fw_image* image) { return load(file, image, nullptr); }

// Releasing an image twice does no harm, as an empty vector just stays empty. The headers, the
// fixed areas and ver_str are left alone.
void release_fw_image(fw_image* image) {
    release(image->normal_code);
    release(image->calibration);
    release(image->update_code);
    release(image->boot_loader);
    release(image->default_model_cfg_table);
}

}  // namespace kiv
