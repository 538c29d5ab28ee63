// kivtool list: the known modules present on the bus.
#include <cstdio>

#include "hid/transport.hpp"
#include "platform/hid_backend.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

// Every identifier a module can take: the known modules and what they may come back as after a reset.
bool known_identifier(kiv_dev_id id) {
    for (const auto& entry : kiv_dev_tbl)
        if (entry == id) return true;
    for (const auto& candidate : reconnect_candidates(kiv_dev_tbl[0]))
        if (candidate == id) return true;
    return false;
}

const bool registered = register_command("list", [](CLI::App& app) -> RunCommand {
    auto* sub = app.add_subcommand("list", "List the modules present and their system paths");
    sub->footer("Shows every HID interface with a known module's\n"
                       "identifier (the ten known products, and the identifiers a module may\n"
                       "come back under after a reset), as VVVV:PPPP and the system path.\n"
                       "Interfaces that cannot be opened are marked: on Linux that usually\n"
                       "means the udev rule is not installed.\n"
                "Exit status: 0 (also when no module is present), 1 the system's HID\n"
                "devices cannot be listed, 2 usage error.");
    return [](ToolContext& ctx) {
        auto& backend = platform::hid_backend();
        std::vector<platform::HidInterface> interfaces;
        if (!backend.enumerate(interfaces)) {
            std::fprintf(stderr, "Cannot list the HID interfaces: %s\n", backend.last_error().text.c_str());
            ctx.hint = "Check that the HID subsystem is available (on Linux: /dev/hidraw*).";
            return false;
        }
        int found = 0;
        for (const auto& itf : interfaces) {
            if (!known_identifier({itf.vendor_id, itf.product_id})) continue;
            ++found;
            platform::hid_handle h = backend.open(itf.path);
            const bool openable = h != platform::kInvalidHandle;
            if (openable) backend.close(h);
            std::printf("%04x:%04x %s%s\n", itf.vendor_id, itf.product_id, itf.path.c_str(),
                        openable ? "" : " (cannot be opened: no access, or in use)");
        }
        if (found == 0) std::printf("No module found.\n");
        std::fflush(stdout);
        return true;
    };
});

}  // namespace
}  // namespace kiv::tool
