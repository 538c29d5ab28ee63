#pragma once
// "model_config.ini" in its layout-1 form (record versions 0x100, 0x101,
// 0x112, 0x113): one section per group of fields, written through the INI-file
// face of the profile-file layer, in this order:
//
//   [Public] Version (major.minor), VID, PID          [Customer] SerialNumber, Product
//   [LED Asynchronous] Enabled, TimeDelay             [Auto Refresh] Enabled
//   [Resolution] Width, Height                        [Active Area] Width, Height
//   [Grid Point] InitX, InitY, StepX, StepY           [Exposure time] novline, Exposurepixel_l/m/h
//   [Threshold] Light_Threshold, Dark_Threshold       [Dilation Corner] RightBoundOfLCam, LeftBoundOfRCam
//   [Object Size] obj_s2d_size_mm                     [Freeze Pixel] freeze_pixel_mm
//   [Gap] gapX_mm, gapY_mm                            [Bright Line] brightLine
//   [Start Gain] StartGain                            [ExpltPixel] expltPixel
//   [Camera Position] LCamX, LCamY, RCamX, RCamY      [light Dilation], [light Erosion],
//   [Dark Dilation], [Dark Erosion] their levels      [96Grid] grid_Offset, grid_CaliStep
//   [DILATION_corner] DILATION_corner_size            [Model Information] the five texts
//   [Panel Mapping Information] delta_x, delta_y, gain_x, gain_y     (version 0x101 and above)
//   [Factory Mode Information] factory_mode, hexadecimal digits       (version 0x101 and above)
//   [UE_Param] UE_Param[0] .. UE_Param[19]                            (the _ue forms, 0x113)
//
// The reader lays the file over the module's record. Some keys are shown but
// never read back (Version, the exposure, threshold, bright line, start gain,
// explt pixel, camera position, dilation/erosion level and 96Grid keys): their
// fields keep the module's values. A key that can be rejected is rejected when
// it is missing or its value equals the sentinel (9999 for an integer, 255 for
// a byte, "N/A" for a text). A value its field does not hold as written is
// refused (value_rules.hpp): integers are decimal or 0x hex within the
// field's range (0 to 65535 for two bytes, 0 to 254 for one, the unsigned or
// signed 32-bit range for four), floats a number within a float's range or
// inf or nan, texts at most 19 characters, factory_mode 1 to 8 hex digits,
// the UE_Param entries whole numbers in the signed 32-bit range.
#include <cstdint>
#include <string_view>

#include "config/model_cfg.hpp"
#include "config/profile_entries.hpp"
#include "config/value_report.hpp"
#include "platform/profile_file.hpp"

namespace kiv {

inline constexpr std::int32_t kIniIntegerSentinel = 9999;
inline constexpr std::int32_t kIniByteSentinel = 255;
inline constexpr std::string_view kIniTextSentinel = "N/A";

// The keys the writers below write, in their order and text form (`ue`: with
// the UE_Param section), appended to `out`.
void model_cfg_ini_entries(const kiv_model_cfg& rec, bool ue, ProfileEntries& out);
// Write every key of the record's version; false (with the file's error) when
// a key could not be written.
bool write_model_cfg_ini(platform::ProfileFile& ini, const kiv_model_cfg& rec);
bool write_model_cfg_ini_ue(platform::ProfileFile& ini, const kiv_model_cfg& rec);
// Lay the file over `rec`; false at the first key that is missing (logged as
// "[Error] Section / key is missing or not accepted.\n", and put in *why when
// given), or, once every key is read, when a value was refused (each noted in
// `report`, a local one when null, which logs it; *why gets its summary). The
// fields read before changed.
bool read_model_cfg_ini(platform::ProfileFile& ini, kiv_model_cfg& rec, std::string* why = nullptr,
                        FileValueReport* report = nullptr);
bool read_model_cfg_ini_ue(platform::ProfileFile& ini, kiv_model_cfg& rec, std::string* why = nullptr,
                           FileValueReport* report = nullptr);

// One key into a field at `offset` of `rec`; true when accepted (otherwise
// logged, a missing key said in *why, a refused value noted in `report`).
bool ini_read_u16(std::string_view section, std::string_view key, kiv_model_cfg& rec, std::size_t offset,
                  const platform::ProfileFile& ini, std::string* why = nullptr,
                  FileValueReport* report = nullptr);
bool ini_read_u8(std::string_view section, std::string_view key, kiv_model_cfg& rec, std::size_t offset,
                 const platform::ProfileFile& ini, std::string* why = nullptr,
                 FileValueReport* report = nullptr);
bool ini_read_text(std::string_view section, std::string_view key, kiv_model_cfg& rec, std::size_t offset,
                   const platform::ProfileFile& ini, std::string* why = nullptr,
                   FileValueReport* report = nullptr);

}  // namespace kiv
