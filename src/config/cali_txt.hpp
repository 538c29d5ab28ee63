#pragma once
// The text form of a working version 6 calibration record (module versions 5
// and 6): numbers in a fixed line order, 8-bit text, every line ending in
// CR LF, floats with six decimals and a decimal point whatever the locale:
//
//   31 lines  "%u, %f, %f"   index, then pair i of point table B
//   31 lines  "%u, %f, %f"   index, then pair i of point table A
//   "%d %d %d %d"            value A and B of camera 0, value A and B of camera 1
//   "%d %d %d %d %d %d"      value D of cameras 0, 1; L-boundaries 0, 1; R-boundaries 0, 1
//   "%d %d"                  value C of cameras 0, 1
//   100 lines "%d, %f, %f"   index, then pair n of point table C
//   3 lines   "%f, %f, %f"   matrix rows 0, 1, 2
//   "%u"                     the register count (its low 16 bits, at most 128)
//   count lines "%u %u 0x%02x 0x%02x 0x%02x"   enable and camera (bits 0-3 of
//                            byte 0), kind (bits 4-7), register, value, mask
//   "888 888"
//
// 170 lines and one per register entry.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/cali_file.hpp"
#include "config/cali_info.hpp"
#include "config/value_report.hpp"

namespace kiv {

inline constexpr std::uint32_t kCaliMinLBoundary = 3;    // below it: a warning
inline constexpr std::uint32_t kCaliMaxRBoundary = 644;  // above it: a warning

// The file's bytes for a working version 6 record.
std::string cali_txt_text(const_cali_buffer work);
// Writes them to `path` through the output writer (a temporary file renamed
// over the target); false, with the reason logged (and in *why, when given), when that fails.
bool cali_txt_write(const std::filesystem::path& path, const_cali_buffer work, std::string* why = nullptr);

// Reads the file at `path` into a working version 6 record that holds the
// module's record: bytes 4 to 1875 are rebuilt from the file, the head (length,
// version, flags) stays. A file that cannot be opened (missing, not a regular
// file) calls `on_file_error` with the "File Error" box and gives false; so
// does a refused value (cali_txt_read_text), without the box.
bool cali_txt_read(cali_buffer work, const std::filesystem::path& path,
                   const cali_file_error_handler& on_file_error = {});
// The reading itself, on the file's bytes (UTF-16LE after a byte-order mark,
// UTF-8 or 8-bit text). Numbers are read with scanf's patterns: line breaks and
// spacing may vary, a comma follows its number directly, a value that does not
// match stays 0 and reading goes on from there. A comma between digits of a
// float is its decimal separator when the line then matches in full. The four
// boundary warnings are logged.
// Every value must be one its field holds as written: values A and B -32768
// to 32767, value D 0 to 255, the boundaries and value C 0 to 65535, floats
// within a float's range, the register count at most 128, an entry's first
// two numbers 0 to 15. Otherwise it is refused (noted in `report`, a local one
// when null, which logs it, naming `path`, the line and the value's name as
// cali_txt_fields gives it) and the result is false with `work` unchanged.
// The float fields keep the module's exact value where the file gives it as
// the writer writes that value (six decimals cannot carry every float), so an
// unedited file changes nothing.
bool cali_txt_read_text(cali_buffer work, std::string_view bytes, const std::filesystem::path& path = {},
                        FileValueReport* report = nullptr);

// Whether the file's bytes are the text form: every pattern the reader reads
// matches in full (with the spacing, line breaks, decimal commas and character
// sets it takes), and what follows the register entries is nothing or the
// closing line 888 888. False with *why naming the line that does not fit.
bool cali_txt_fits(std::string_view bytes, std::string* why);

// Every value of a working version 6 record under its name, in the file's
// order: table_b[i].x/.y, table_a[i].x/.y, cam0_value_a, cam1_value_a,
// cam0_value_b, ..., cam1_value_c (A, B, D, L-boundary, R-boundary, C),
// table_c[n].x/.y, matrix[r][c], register_count and register[0] to
// register[127] (all 128 entries, those past the count too).
std::vector<cali_field> cali_txt_fields(const_cali_buffer work);

// A register entry as the text form writes it: "1 0 0x07 0x28 0xff" (enable and
// camera, kind, register, value, mask).
std::string cali_reg_entry_text(std::span<const std::uint8_t> rec, std::size_t at);

}  // namespace kiv
