#pragma once
// The module's version-string record (boot, normal and update code versions),
// read through report 8 in its 8-bit or UTF-16 form, and the version numbers
// a.b.c.d that decide which generation of a command the module speaks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "hid/transport.hpp"

namespace kiv {

inline constexpr std::uint8_t kReportVerStr = 8;
inline constexpr std::size_t kReportVerStrLen = 1024;
// Report bytes 4 onward carry the version-string region.
inline constexpr std::size_t kVerStrRegionMax = kReportVerStrLen - 4;

inline constexpr std::size_t kVerStrWideSize = 364;  // record version 0x101, UTF-16 text
inline constexpr std::size_t kVerStr8BitSize = 184;  // record version 0x100, 8-bit text
inline constexpr std::uint16_t kVerStrRecord8Bit = 0x100;
inline constexpr std::uint16_t kVerStrRecordWide = 0x101;
inline constexpr std::size_t kVerStrChars = 60;  // characters (or bytes) per string field

// Which of the three strings: the selector kiv_fw_ver_cmp and the accessors take.
namespace ver_which {
inline constexpr int boot = 0;
inline constexpr int normal = 1;
inline constexpr int update = 2;
}  // namespace ver_which

/* Record layout, little-endian:
 *   0..1  length (184 or 364)
 *   2..3  record version (0x100 or 0x101)
 *   0x100: boot, normal, update text as 60 bytes each at 4, 64, 124
 *   0x101: boot, normal, update text as 60 UTF-16 units each at 4, 124, 244
 * A string shorter than its field ends with a NUL. */
struct kiv_ver_str {
    std::array<std::uint8_t, kVerStrWideSize> bytes{};

    std::uint16_t length() const;
    std::uint16_t record_version() const;
    // String `which` (any other value than 0 and 2 means the normal code) of the
    // wide form, up to its first NUL and never past its field.
    std::u16string wide_text(int which) const;
    // The same as UTF-8.
    std::string text(int which) const;
    // Stores `text` (cut to the field) into field `which` of the wide form.
    void set_wide_text(int which, std::u16string_view text);
};

// The 184-byte record of older firmware.
struct kiv_ver_str_8bit {
    std::array<std::uint8_t, kVerStr8BitSize> bytes{};
    // String `which` decoded from Windows-1252, as UTF-8.
    std::string text(int which) const;
};

// Byte offset of string field `which` in each form.
std::size_t ver_str_wide_offset(int which);
std::size_t ver_str_8bit_offset(int which);

// Packs a.b.c.d into a*10^12 + b*10^8 + c*10^4 + d, modulo 2^64 (no field range test).
constexpr std::uint64_t pack_fw_ver(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return std::uint64_t{a} * 1000000000000ull + std::uint64_t{b} * 100000000ull +
           std::uint64_t{c} * 10000ull + std::uint64_t{d};
}

// Reference versions that mark where the module's firmware changed what it speaks.
inline constexpr std::string_view kFwVer2_1_0925_1 = "2.1.0925.1";
inline constexpr std::string_view kFwVer2_2_1103_1 =
    "2.2.1103.1";  // first firmware of the newer commands (`*_newer_fw`)
inline constexpr std::string_view kFwVer2_3_1123_1 = "2.3.1123.1";
inline constexpr std::string_view kFwVer2_3_1204_1 = "2.3.1204.1";
inline constexpr std::string_view kFwVer2_3_1229_1 = "2.3.1229.1";
inline constexpr std::string_view kFwVer2_3_1311_2 = "2.3.1311.2";

// Reads report 8 and copies its 364-byte region into *rec as the module holds it
// (either record form). Logs its name on failure.
bool kiv_get_version_str(kiv_handle handle, kiv_ver_str* rec);
// The first 16-bit word of `buffer` says how many bytes of the region are wanted
// (1020 at most, and no more than the buffer holds); on success the buffer holds
// them, the length word overwritten. Refuses a bad length without any traffic.
bool kiv_get_version_str_len(kiv_handle handle, std::span<std::uint8_t> buffer);

using ver_str_reader = bool (*)(kiv_handle, std::span<std::uint8_t>);
// The reader of the version-string region for this module (today one for all firmware).
ver_str_reader select_get_ver_str(kiv_handle handle);
// The record version word, or 0 when it cannot be read.
std::uint16_t get_fw_ver_str_ver(kiv_handle handle);
// Fills *out with the wide form whatever the module stores; the record version
// word stays as the module reported it. Fails for a record version other than
// 0x100 and 0x101.
bool get_ver_str(kiv_handle handle, kiv_ver_str* out);
// Converts a 184-byte record into the wide form (length 364, same record version).
void ver_str_to_wide(kiv_ver_str* out, const kiv_ver_str_8bit& rec);

// Parses "a.b.c.d" as a formatted scan of "%u.%u.%u.%u" would; logs and fails
// unless all four fields convert.
bool parse_fw_ver(std::uint64_t* out, std::string_view text);
// *out = 0, 1 or -1 as the module's version `which` is equal to, greater or
// smaller than `ref`. The reference is parsed before the module is asked.
bool kiv_fw_ver_cmp(int* out, kiv_handle handle, int which, std::string_view ref);

// -1, 0 or 1 as the module's normal code is older than, equal to or newer than
// 2.2.1103.1, the first firmware of the newer commands (`*_newer_fw`); false
// when the version cannot be read. What the version-keyed selectors decide by.
inline bool compare_with_first_newer_firmware(kiv_handle handle, int* result) {
    return kiv_fw_ver_cmp(result, handle, ver_which::normal, kFwVer2_2_1103_1);
}

}  // namespace kiv
