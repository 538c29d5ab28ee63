#pragma once
// The "model configuration" section of "model_config.ini", the identity and
// panel fields of a layout-2 record (versions 0x102 and 0x103), in this order:
//
//   length, major_version, minor_version, vid, pid   written, never read back
//   bcdDevice                                        hexadecimal ("0x0203")
//   model_name, bar_code, manufacturer,
//   product_type, serial_num                         texts, at most 19 characters
//   led_async, led_delay_us, update_refresh,
//   resolutionX, resolutionY, physicalX, physicalY   decimal
#include <string_view>

#include "config/model_cfg.hpp"
#include "config/profile_entries.hpp"
#include "config/value_report.hpp"
#include "platform/profile_file.hpp"

namespace kiv {

inline constexpr std::string_view kModelCfgSection = "model configuration";

// The section's keys in the order and text form write_model_cfg_def writes them.
void model_cfg_def_entries(const kiv_model_cfg& rec, ProfileEntries& out);
// False at the first key that cannot be written.
bool write_model_cfg_def(platform::ProfileFile& file, const kiv_model_cfg& rec);
// Lays the section over `rec`: a key that is missing or empty keeps the
// record's value and is reported with its warning. A value its field does not
// hold as written (not a number, out of range, a leading 0, an identifier
// longer than 19 characters) is refused: noted in `report` (a local one when
// null, which logs it), and false with `rec` unchanged. The names for people
// (model_name, manufacturer, product_type) are cut to 19 characters with a
// warning instead.
bool read_model_cfg_def(kiv_model_cfg& rec, const platform::ProfileFile& file,
                        FileValueReport* report = nullptr);

}  // namespace kiv
