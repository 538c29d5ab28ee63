#pragma once
// The decisions taken before a module is changed: which update type runs,
// which normal-code procedure fits the module's firmware, and which built-in
// model configuration goes along while the flash builder is installed.
#include "fwupdate/image_file.hpp"
#include "hid/transport.hpp"

namespace kiv {

// Update types, chosen on the console.
namespace update_type {
inline constexpr int normal = 0;        // the normal code only
inline constexpr int flash_layout = 1;  // flash builder, data regions, then the normal code
inline constexpr int decide = 2;        // let the module's firmware decide
}  // namespace update_type

// Normal-code procedures, by the firmware generation they serve.
namespace update_method {
inline constexpr int from_older_fw = 0;  // update code below 2.1.0925.1, or unreadable
inline constexpr int fw_2_3_1123 = 1;    // 2.3.1123.1 up to below 2.3.1204.1
inline constexpr int fw_2_1_0925 = 2;    // 2.1.0925.1 up to below 2.3.1123.1
inline constexpr int fw_2_3_1204 = 3;    // 2.3.1204.1 and later
inline constexpr int flash_builder = 4;  // the module runs the flash builder
inline constexpr int undetermined = 10;
}  // namespace update_method

// Turns *type into normal or flash_layout; decide asks the module. Fails for a
// module whose method cannot be determined, and for an unknown type.
bool check_fw_type(kiv_handle handle, const fw_image& image, int* type);
// Sets *method (0 to 4) from the module's firmware mode and update code version.
bool get_update_method(kiv_handle handle, int* method);
// Chooses the built-in model configuration table for the module's update code
// version and stores it in the image; on failure the image keeps its table.
bool check_default_model_cfg(kiv_handle handle, fw_image* image);

}  // namespace kiv
