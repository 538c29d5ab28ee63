#pragma once
// Switching the module between its normal code (mode 0) and its update code
// (mode 1): the mode bit of the firmware header takes effect at the next reset.
#include <cstdint>
#include <span>

#include "hid/transport.hpp"

namespace kiv {

namespace dev_mode {
inline constexpr std::uint32_t normal = 0;
inline constexpr std::uint32_t update = 1;
}  // namespace dev_mode

// Sets the header's mode bit to bit 0 of `mode` and rewrites the device
// information (an empty model configuration: the module's own); no reset.
bool kiv_set_dev_mode(kiv_handle handle, std::uint32_t mode, std::span<const std::uint8_t> model_cfg);
// The same through the older device-information writer.
bool kiv_set_dev_mode_older_fw(kiv_handle handle, std::uint32_t mode, std::span<const std::uint8_t> model_cfg,
                               std::span<const std::uint8_t> ver_str);

// The firmware the module runs, as a fw_mode value: asked, or for a module
// that switches the older way (module catalogue) told by its header's mode
// bit. False when it cannot be read; *mode is then left as it was.
bool read_module_mode(kiv_handle handle, kiv_dev_id id, std::uint32_t* mode);

// Brings the module into `mode`: a module already there (by the firmware mode
// it reports; by the header's mode bit when it cannot answer that query) costs
// a header read and the query; otherwise the mode bit is rewritten, the module
// reset and found again (the three slots follow it, possibly to another
// identifier) and its mode checked.
bool kiv_switch_mode(std::uint16_t& vid, std::uint16_t& pid, kiv_handle& handle, std::uint32_t mode,
                     std::span<const std::uint8_t> model_cfg);
// The same for older firmware, which has no firmware-mode query: the header's
// mode bit alone says whether the module is there already; the older writer,
// and always the header's reset request.
bool kiv_switch_mode_older_fw(std::uint16_t& vid, std::uint16_t& pid, kiv_handle& handle, std::uint32_t mode,
                              std::span<const std::uint8_t> model_cfg, std::span<const std::uint8_t> ver_str);

}  // namespace kiv
