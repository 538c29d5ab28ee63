#pragma once
// Putting a new normal code into the module. Each procedure brings the module
// into update mode, names the new code's version in the module's
// version-string record, programs the code and has the module verify it, and
// brings the module back into normal mode; the module's firmware generation
// (its update method) decides how each step is done.
//
// The handle and identifier slots follow the module through every reset and
// reconnect; the caller closes whatever handle the slot holds at the end.
#include <cstdint>

#include "fwupdate/image_file.hpp"
#include "fwupdate/legacy_image.hpp"
#include "hid/transport.hpp"

namespace kiv {

// The Normal update type: update_normal_code, with its own failure line.
bool update_type_normal(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid, const fw_image& image);
// Runs the procedure of the module's update method on `image`.
bool update_normal_code(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid, const fw_image& image);

// Method 0: update code older than 2.1.0925.1; the older mode switch and code writer.
bool update_from_older_fw(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid, const fw_image& image);
// Method 1: update code from 2.3.1123.1 to before 2.3.1204.1.
bool update_for_fw_2_3_1123(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                            const fw_image& image);
// Method 2: update code from 2.1.0925.1 to before 2.3.1123.1.
bool update_for_fw_2_1_0925(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                            const fw_image& image);
// Method 3: update code 2.3.1204.1 and later.
bool update_for_fw_2_3_1204(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                            const fw_image& image);
// Method 4: the module runs the flash builder, which hands over to the update code.
bool update_from_flash_builder(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                               const fw_image& image);

// The product 0x3001 module and its legacy image; opens and closes its own handle.
bool update_normal_code_legacy(std::uint16_t vid, std::uint16_t pid, const fw_image_legacy& image);
// The same on the open module.
bool update_normal_code_legacy_open(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                                    const fw_image_legacy& image);

// Steps shared by methods 1, 3 and 4 once the module runs its update code:
// read and patch the version-string record, write and verify the code, switch
// back to normal mode. A failed code write leaves the module in update mode.
bool write_code_and_return_to_normal(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                                     const fw_image& image);

}  // namespace kiv
