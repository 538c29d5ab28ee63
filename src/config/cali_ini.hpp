#pragma once
// The INI form of a working version 10 calibration record (module versions 9
// and 10): one section, "calibration", built key by key in a profile file in
// memory and written in one piece, in this order (cameras 0 to 2 for every
// "cam%u" key, all cameras of a key before the next key):
//
//   length, version, nf_cam                       "%u"
//   cam%u_middle_b_l, _middle_b_r, _reflect_b_l,
//   _reflect_b_r, _light_avg, _exposure_us          "%u"
//   post_cali%u_%u%u (i 0-1, j 1-3, k 1-3)          "%+.10e"
//   cam%u_bound_l, _bound_r, _global_gain,
//   _color_gain, _front_gain, _ggh, _cgh            "enable,12" / "disable,0"
//   nf_profile                                      "%u"
//   the name of every defined, used entry of the
//   calibration parameter-name table               "%+.10e"
//
// 61 keys as the name table defines no entry. Reading back, a missing key
// (absent or empty) keeps the record's value and logs "[Warning] Missing
// KEY.", except the settings: a missing one counts as disabled with value 0.
// A value its field does not hold as written is refused (value_rules.hpp):
// nf_cam takes 0 to 3, the per-camera values and nf_profile 0 to 65535,
// the floats a number within a float's range (or inf, nan), each setting
// "enable,N" or "disable,N" with N within its registers' masks (boundaries
// 0 to 1023, global and colour gain 0 to 31, front gain 0 to 15, ggh and cgh
// 0 to 3). The settings are laid over the module's register list
// (cali_regs_update): the entries of a setting the file changes are
// rewritten, every other entry stays as the module holds it.
#include <filesystem>
#include <string_view>
#include <vector>

#include "config/cali_file.hpp"
#include "config/cali_info.hpp"
#include "config/unwritten_keys.hpp"
#include "config/value_report.hpp"
#include "platform/profile_file.hpp"

namespace kiv {

inline constexpr std::string_view kCaliIniSection = "calibration";

// Writes the keys as the whole new content of `path`, replacing a previous
// file in one step; false, with the reason logged, at the first key that
// cannot be written or when the file cannot be written (the previous file then
// stays as it was). A named value that cannot be written does not end it.
// *why (optional) receives the reason.
bool cali_ini_write(const std::filesystem::path& path, const_cali_buffer work, std::string* why = nullptr);

// Every key the readers read back (all but "length" and "version") with its
// value in `work`, in the file's order; each setting's bytes are the whole
// register list it is read from.
std::vector<cali_field> cali_ini_key_fields(const_cali_buffer work);
// The same and the named values of the defined names marked used.
std::vector<cali_field> cali_ini_fields(const_cali_buffer work);

// The keys of `file` that a Set over a module whose record has version
// `record_version` (its working form `module_work`) does not write, in file
// order: an edited "length" or "version", a key the form does not have, the
// version 9 keys of a version 9 module (read, but with no place in the
// working form), a key given twice (unwritten_keys.hpp).
std::vector<UnwrittenKey> cali_ini_unwritten_keys(const platform::ProfileFile& file,
                                                  const_cali_buffer module_work, std::uint8_t record_version);

// Whether the file holds the INI form: its section "calibration" has at least
// one key the readers read back, with a value.
bool cali_ini_has_form(const platform::ProfileFile& file);

// Reads the INI form into a working version 10 record that holds the module's
// record, for a module whose record version is 10: nf_cam, the per-camera
// values, the post-calibration matrices, the settings (the register list
// rebuilt), nf_profile and the named values of the defined names. A file that
// does not exist or cannot be read calls `on_file_error` and gives false, so
// that a missing file never wipes the module's register list; otherwise true,
// whatever is missing, unless a value is refused (noted in `report`, a local
// one when null, which logs it) or the settings need more register entries
// than the list has room for (false, logged); `work` is unchanged then.
bool cali_ini_read_v10(cali_buffer work, const std::filesystem::path& path,
                       const cali_file_error_handler& on_file_error = {}, FileValueReport* report = nullptr);
// The same for a module whose record version is 9: the version 10 keys but the
// named values, then the version 9 keys (polynomials "%e %e %e %e %e %e",
// positions, thresholds, selections, points "%u,%u,%e"), each offered to the
// named values under its version 9 names.
bool cali_ini_read_v9(cali_buffer work, const std::filesystem::path& path,
                      const cali_file_error_handler& on_file_error = {}, FileValueReport* report = nullptr);

// The two readers on a profile file already open.
bool cali_ini_read_v10(cali_buffer work, const platform::ProfileFile& file,
                       FileValueReport* report = nullptr);
bool cali_ini_read_v9(cali_buffer work, const platform::ProfileFile& file, FileValueReport* report = nullptr);

}  // namespace kiv
