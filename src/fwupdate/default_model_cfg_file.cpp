/*
 * Ties each default table to a file name and an expected shape, then loads and verifies that file.
 * The loader makes sure the path exists, is a regular file and has the expected size before it
 * reads, and the caller's vector is filled only after check_default_model_cfg_file has accepted
 * the bytes. A process-wide flag decides whether the built-in bytes may replace a missing file; a
 * file that is present but wrong is refused whatever the flag says.
 */
#include "fwupdate/default_model_cfg_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "codec/bytes.hpp"
#include "config/model_cfg_layout2.hpp"
#include "fwupdate/check_failure.hpp"
#include "log/log.hpp"
#include "platform/data_file.hpp"
#include "platform/input_file.hpp"
#include "platform/path_text.hpp"

namespace kiv {

namespace {

// Returning a reference lets the one static serve both the setter and the loader; it is false
// until allow_placeholder_model_cfg_tables changes it.
bool& placeholders_allowed() {
    static bool allowed = false;
    return allowed;
}

}  // namespace

DefaultModelCfgShape default_model_cfg_shape(DefaultModelCfgTable table) {
    switch (table) {
        case DefaultModelCfgTable::v1_0_2:
            return {220, 0x00, 0x01};
        case DefaultModelCfgTable::v1_1:
            return {305, 0x01, 0x00};
        case DefaultModelCfgTable::v1_2:
            return {kV102TxLength, 0x02, 0x01};
        case DefaultModelCfgTable::none:
            break;
    }
    // The zero length agrees with check_default_model_cfg_file, which accepts only an empty file
    // for none.
    return {0, 0, 0};
}

const char* default_model_cfg_file_name(DefaultModelCfgTable table) {
    switch (table) {
        case DefaultModelCfgTable::v1_0_2:
            return "kiv_default_model_cfg_v1_0_2.bin";
        case DefaultModelCfgTable::v1_1:
            return "kiv_default_model_cfg_v1_1.bin";
        case DefaultModelCfgTable::v1_2:
            return "kiv_default_model_cfg_v1_2.bin";
        case DefaultModelCfgTable::none:
            break;
    }
    return "";
}

std::filesystem::path default_model_cfg_path(DefaultModelCfgTable table) {
    return platform::find_data_file(default_model_cfg_file_name(table));
}

void allow_placeholder_model_cfg_tables(bool allowed) { placeholders_allowed() = allowed; }

bool check_default_model_cfg_file(DefaultModelCfgTable table, const std::string& file, std::uintmax_t size,
                                  std::span<const std::uint8_t> bytes) {
    if (table == DefaultModelCfgTable::none) return size == 0;
    const DefaultModelCfgShape shape = default_model_cfg_shape(table);
    const char* name = default_model_cfg_name(table);
    // Both sizes are compared because the loader passes the file's real size with an empty span
    // when that size is wrong. This test has to come before the reads of bytes 0 to 3 below, which
    // rely on the span being full.
    if (size != shape.length || bytes.size() != shape.length) {
        log_check_failure(
            CheckKind::invalid,
            "\r\nThe default model config table file [%s] holds %ju bytes; table %s is %zu bytes.\r\n",
            file.c_str(), size, name, shape.length);
        return false;
    }
    // The length is stored low byte first: 305 is 0x0131, so a v1_1 file begins with 0x31 0x01.
    const std::uint16_t length_word = codec::get_u16le(bytes, 0);
    if (length_word != shape.length) {
        log_check_failure(
            CheckKind::invalid,
            "\r\nThe default model config table file [%s] has the length word %u; table %s is %zu bytes.\r\n",
            file.c_str(), length_word, name, shape.length);
        return false;
    }
    if (bytes[2] != shape.version_lo || bytes[3] != shape.version_hi) {
        log_check_failure(
            CheckKind::invalid,
            "\r\nThe default model config table file [%s] has the record version bytes 0x%02x 0x%02x; "
            "table %s has 0x%02x 0x%02x.\r\n",
            file.c_str(), bytes[2], bytes[3], name, shape.version_lo, shape.version_hi);
        return false;
    }
    return true;
}

bool load_default_model_cfg(DefaultModelCfgTable table, std::vector<std::uint8_t>* bytes) {
    // Cleared before anything can fail, so a false return leaves the caller with an empty vector
    // and not with an earlier table.
    bytes->clear();
    if (table == DefaultModelCfgTable::none) return true;
    const std::filesystem::path path = default_model_cfg_path(table);
    const std::string file = platform::path_text(path);

    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        // The placeholder is taken as it is, without the shape check that a file goes through.
        if (placeholders_allowed()) {
            const auto placeholder = default_model_cfg_bytes(table);
            bytes->assign(placeholder.begin(), placeholder.end());
            return true;
        }
        log_check_failure(
            CheckKind::unreadable,
            "\r\nThe default model config table %s is needed, but its file [%s] is missing.\r\n",
            default_model_cfg_name(table), file.c_str());
        log_printf("%s.\r\n", platform::data_file_missing(default_model_cfg_file_name(table)).c_str());
        return false;
    }
    // The status follows symbolic links, so a link to a regular file passes while a directory or a
    // device is refused before it is opened.
    if (!std::filesystem::is_regular_file(status)) {
        log_check_failure(CheckKind::unreadable,
                          "\r\nThe default model config table file [%s] is not a regular file.\r\n",
                          file.c_str());
        return false;
    }
    // A failure here lands in ec, as a failed open or short read does further down, so all of them
    // end in the one "Fail to open" message. A size that is merely wrong leaves ec clear and the
    // buffer empty, and the shape check then reports it with both sizes.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    std::vector<std::uint8_t> read;
    // Only a file of the table's size is read at all.
    if (!ec && size == default_model_cfg_shape(table).length) {
        read.resize(size);
        // Opened through the input-file check: a FIFO put in its place since must not block.
        std::string why;
        platform::InputFilePtr in = platform::open_input_file(path, &why);
        if (!in || std::fread(read.data(), 1, read.size(), in.get()) != read.size())
            ec.assign(EIO, std::generic_category());
    }
    if (ec) {
        log_check_failure(CheckKind::unreadable, "\r\nFail to open the file [%s]\r\n", file.c_str());
        return false;
    }
    if (!check_default_model_cfg_file(table, file, size, read)) return false;
    *bytes = std::move(read);
    return true;
}

}  // namespace kiv
