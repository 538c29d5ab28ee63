/*
 * Loads the flash builder firmware into an fw_image in three layers: load_flash_builder resolves
 * and opens the path, load_flash_builder_file resets the image and reads the header, and
 * load_parts fetches the code and version string the header describes. Lengths and positions come
 * from the file, so they are checked before a buffer is allocated or filled, and the CRC is
 * compared after the read. A failed load releases the image's buffers, though header bytes already
 * read stay in place.
 */
#include "fwupdate/flash_builder_file.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "codec/crc32.hpp"
#include "fwupdate/check_failure.hpp"
#include "fwupdate/flash_fit.hpp"
#include "fwupdate/image_region.hpp"
#include "log/log.hpp"
#include "platform/data_file.hpp"
#include "platform/input_file.hpp"
#include "platform/path_text.hpp"

namespace kiv {

std::filesystem::path flash_builder_path() { return platform::find_data_file(kFlashBuilderFileName); }

bool load_flash_builder(fw_image* image, const std::filesystem::path& given) {
    // An empty argument selects the file beside the program, and that lookup can itself come back
    // empty, hence the test that follows.
    const std::filesystem::path path = given.empty() ? flash_builder_path() : given;
    if (path.empty()) {
        // Without the program's own path there is no flash builder to find; going
        // on with an empty path would open whatever the current directory holds.
        log_check_failure(CheckKind::unreadable, "Fail to GetModuleFileName.\n");
        return false;
    }
    log_printf("Open the flash builder binary file [%s].\r\n", platform::path_text(path).c_str());

    const std::filesystem::path full = platform::full_input_path(path);
    if (full.empty()) {
        log_check_failure(CheckKind::unreadable, "\r\nFail to get the full path of [%s].\r\n",
                          platform::path_text(path).c_str());
        return false;
    }
    std::string why;
    platform::InputFilePtr file = platform::open_input_file(full, &why);
    if (!file) {
        log_check_failure(CheckKind::unreadable, "\r\nFail to open the file [%s]\r\n",
                          platform::path_text(full).c_str());
        log_printf("%s.\r\n", why.c_str());
        // The extra hint concerns the file beside the program, so it is left out when the caller
        // named a path of its own.
        if (const std::string missing = platform::data_file_missing(kFlashBuilderFileName);
            given.empty() && !missing.empty())
            log_printf("%s.\r\n", missing.c_str());
        return false;
    }
    // The source works on the handle that `file` owns; `file` is declared first, so it outlives
    // the source and closes on return.
    FileImageSource source(file.get());
    return load_flash_builder_file(source, image);
}

namespace {

bool load_parts(ImageSource& file, fw_image* img) {
    const FwRegionDesc code = img->hdr.region(FwRegion::normal_code);
    // Widened before the addition so that a huge offset cannot wrap: 0xfffffff0 plus the 68 header
    // bytes gives 0x100000034, which the region check can judge, where 32 bits would give 0x34.
    const std::uint64_t code_position = kFwHdrSize + std::uint64_t{code.offset};
    if (code.length == 0) {
        log_check_failure(CheckKind::invalid, "\r\nFail to allocate the code buffer.\r\n");
        return false;
    }
    // Bounds the length by what a module could hold before any memory is allocated for it.
    if (!check_normal_code_size("flash builder code", code.length, LineEnd::crlf)) return false;
    if (!check_image_region(file, "flash builder code", code_position, code.length, 0, LineEnd::crlf))
        return false;
    if (!allocate_image_buffer(img->normal_code, code.length)) {
        log_check_failure(CheckKind::invalid, "\r\nFail to allocate the code buffer.\r\n");
        return false;
    }
    if (!read_image_region(file, img->normal_code.data(), code_position, code.length)) {
        log_check_failure(CheckKind::invalid, "Failed to read buffer from file\r\n");
        return false;
    }
    if (std::uint32_t crc = calc_crc32(img->normal_code.data(), code.length); crc != code.crc) {
        log_check_failure(
            CheckKind::invalid,
            "\r\nFail to check the flash builder code CRC: 0x%08x (header) != 0x%08x (normal code)\r\n",
            code.crc, crc);
        return false;
    }

    const FwRegionDesc ver_str = img->hdr.region(FwRegion::version_string);
    // The version string is located by sequence, not by the offset in its own descriptor: it
    // follows the code and the calibration table, whose length is used although its bytes are
    // never read. With code offset 0, code length 4096 and calibration length 512 it starts at 68
    // + 4096 + 512 = 4676.
    const std::uint64_t ver_str_position =
        code_position + code.length + img->hdr.region(FwRegion::calibration).length;
    // The kImageVerStrMax limit must hold before the read, because the destination is a fixed area
    // that does not grow with the header's length.
    if (!check_image_region(file, "version string", ver_str_position, ver_str.length, kImageVerStrMax,
                            LineEnd::crlf))
        return false;
    if (!read_image_region(file, img->ver_str_area.data(), ver_str_position, ver_str.length)) {
        log_check_failure(CheckKind::invalid, "Failed to read buffer from file\r\n");
        return false;
    }
    if (std::uint32_t crc = calc_crc32(img->ver_str_area.data(), ver_str.length); crc != ver_str.crc) {
        log_check_failure(
            CheckKind::invalid,
            "\r\nFail to check the version string CRC: 0x%08x (header) != 0x%08x (version string)\r\n",
            ver_str.crc, crc);
        return false;
    }
    // Copied only once the CRC has matched, so after a failure ver_str still has the blank value
    // set by load_flash_builder_file.
    std::copy_n(img->ver_str_area.begin(), ver_str.length, img->ver_str.bytes.begin());
    return true;
}

}  // namespace

bool load_flash_builder_file(ImageSource& file, fw_image* image) {
    // The image may have been used before, so its buffers and the fields this format does not fill
    // are reset first. Even a failed header read then leaves nothing of an earlier image in them.
    release_fw_image(image);
    image->extra_hdr = {};
    image->ver_str_area.fill(0);
    image->ver_str = kiv_ver_str{};
    image->default_model_cfg = DefaultModelCfgTable::none;

    if (file.read(image->hdr.bytes.data(), kFwHdrSize) != kFwHdrSize) {
        log_check_failure(CheckKind::invalid, "\r\nFail to read the firmware header.\r\n");
        return false;
    }
    const FwRegionDesc code = image->hdr.region(FwRegion::normal_code);
    log_printf(
        "==============HDR=============\r\n"
        "normal code ofs:       0x%08x\r\n"
        "normal code length:    0x%08x\r\n"
        "normal code crc:       0x%08x\r\n"
        "==============================\r\n",
        code.offset, code.length, code.crc);
    if (!file.seek(0)) {
        log_check_failure(CheckKind::invalid, "\r\nFail to seek to position 0.\r\n");
        return false;
    }
    if (!load_parts(file, image)) {
        // load_parts can fail with the code buffer already allocated, for example on a CRC
        // mismatch, so the release happens here for all its exits.
        release_fw_image(image);
        return false;
    }
    return true;
}

}  // namespace kiv
