#include "console/reset_command.hpp"

#include "console/outcome.hpp"
#include "hid/transport.hpp"
#include "kivlib/device_control.hpp"

namespace kiv::console {

bool reset_command(UiPort& ui, std::uint16_t product) {
    // Not kiv_chk_dev: the start-up reset is meant for this one module only.
    kiv_handle handle = kiv_open_dev(kModuleVendorId, product);
    if (handle == kInvalidHandle) {
        write_outcome(ui, "Fail to open the HID device (0x%04x:0x%04x)\n", kModuleVendorId, product);
        return false;
    }
    // Copies: the module may come back under another identifier, which only the reset needs to know.
    std::uint16_t vid = kModuleVendorId;
    std::uint16_t pid = product;
    if (!kiv_reset_dev(handle, vid, pid)) {
        write_outcome(ui, "Fail to reset dev.\n");
        kiv_close_dev(handle);  // still the original handle if the request itself failed
        return false;
    }
    write_outcome(ui, "Touch Stat: Enable\n");
    kiv_close_dev(handle);
    ui.close_main_window();
    return true;
}

}  // namespace kiv::console
