// kivtool list: the known modules present on the bus, what they are and which
// one the commands use.
#include <cstdio>
#include <memory>
#include <string>

#include "hid/module_catalogue.hpp"
#include "hid/transport.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/version_str.hpp"
#include "log/log.hpp"
#include "module_probe.hpp"
#include "platform/hid_backend.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

// Filled in three steps: the command sets the interface and type, read_module the mode, version
// and reason, and mark_default the flag. A mode and a reason can stand together: a module in
// update mode has mode "update" and the reason that its normal code does not run.
struct ModuleInfo {
    platform::HidInterface itf;
    std::string type;
    std::string mode;    // "normal", "update", "flash builder", "unknown"; empty when not read
    std::string normal;  // the normal code's version; empty when not read
    std::string why;     // why mode or version could not be read
    bool is_default = false;
};

// Never returns an empty string, so an empty ModuleInfo::mode reliably means that the mode was not
// read, while "unknown" means the module answered with a value not listed here.
std::string mode_word(std::uint32_t mode) {
    if (mode == fw_mode::normal) return "normal";
    if (mode == fw_mode::update) return "update";
    if (mode == fw_mode::flash_builder) return "flash builder";
    return "unknown";
}

// Stops at the first obstacle and leaves its reason in m.why, so one silent or busy module does
// not end the listing. The order is activity, opening, mode, then version. Once the open has
// succeeded, every path runs on to the close at the end.
void read_module(ModuleInfo& m) {
    auto& backend = platform::hid_backend();
    if (!m.itf.active()) {
        m.why = "interface inactive";
        return;
    }
    // Opened by its own path, not by identifier, so two modules of the same product are each read
    // through their own interface.
    const platform::hid_handle h = backend.open(m.itf.path);
    if (h == platform::kInvalidHandle) {
        // mark_default compares against this exact text to pass over modules that cannot be
        // opened. Change both places together, or such a module could be marked as the default.
        m.why = "cannot be opened: no access, or in use";
        return;
    }
    std::uint32_t mode = 0;
    if (kiv_get_fw_mode(h, &mode)) {
        // Stored before the version is tried, so a module whose version cannot be read still shows
        // its mode. The version is asked for only in normal mode.
        m.mode = mode_word(mode);
        kiv_ver_str rec;
        if (mode != fw_mode::normal)
            m.why = "the normal code does not run";
        else if (get_ver_str(h, &rec))
            m.normal = rec.text(ver_which::normal);
        else
            m.why = "the version string could not be read";
    } else {
        m.why = "does not answer";
    }
    kiv_close_dev(h);  // and the device it was bound to again, had it left the bus meanwhile
}

// The module the commands take without --device: the first of the device
// table that is present and opens (as kiv_chk_dev picks it).
void mark_default(std::vector<ModuleInfo>& modules, const std::string& chosen) {
    // A chosen device replaces the table search altogether. If no listed interface has that path,
    // none is marked, and there is no falling back to the first module.
    if (!chosen.empty()) {
        for (auto& m : modules)
            if (platform::same_device_path(m.itf.path, chosen)) m.is_default = true;
        return;
    }
    // The table is the outer loop, so its order outranks the order on the bus. If the table holds
    // A before B and the bus lists B first, A is still marked. Among several modules of one
    // product the first one listed wins.
    for (const auto& entry : kiv_dev_tbl)
        for (auto& m : modules)
            if (m.itf.vendor_id == entry.vid && m.itf.product_id == entry.pid && m.itf.active() &&
                m.why != "cannot be opened: no access, or in use") {
                m.is_default = true;
                return;
            }
}

const bool list_registered = register_command("list", [](CLI::App& app) -> RunCommand {
    auto* sub =
        app.add_subcommand("list", "List the modules present: identifiers, path, type, mode, version");
    sub->footer(
        "Shows every HID interface with a known module's identifier (the ten\n"
        "known products, and the identifiers a module may come back under after a\n"
        "reset): VVVV:PPPP, the system path (for --device), the module type, where\n"
        "it sits on the bus (\"at PLACE\", the USB port; --device takes it too), the\n"
        "firmware mode and the normal code's version, or why they could not be\n"
        "read. An interface that cannot be opened on Linux usually means the udev\n"
        "rule is not installed. \"(default)\" marks the module the commands use\n"
        "without --device: the first present one in the order of the known products.\n"
        "An interface of the module vendor under a product none of the tables knows\n"
        "(a module that came back from a reset under a new identifier) is listed as\n"
        "\"unknown product\"; --device PATH reaches it for version, mode, mode normal\n"
        "and reset. With --all every HID interface is listed, those that are no\n"
        "module as \"not a module\".\n"
        "Exit status: 0 (also when no module is present), 1 the system's HID\n"
        "devices cannot be listed, 2 usage error.");
    // Shared with the returned lambda because the parser writes the flag through a reference after
    // this function has ended.
    auto all = std::make_shared<bool>(false);
    sub->add_flag("--all", *all, "List every HID interface, modules or not");
    return [all](ToolContext& ctx) {
        std::vector<platform::HidInterface> interfaces;
        // Only a failed enumeration makes the command fail. An enumeration that succeeds and finds
        // nothing goes on below and returns true with an empty list.
        if (!platform::hid_backend().enumerate(interfaces)) {
            // The system's text may end in its own line end (Windows): one line here.
            std::string why = platform::hid_backend().last_error().text;
            while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
            ctx.hint = "Check that the HID subsystem is available (on Linux: /dev/hidraw*).";
            return ctx.refuse(ops::ErrorCode::io_error, "Cannot list the HID interfaces: " + why);
        }
        std::vector<ModuleInfo> modules;
        for (auto& itf : interfaces) {
            // Both tests come before the interface is moved into m below; from then on itf is
            // spent and only m.itf may be read.
            const bool known = is_module_identifier({itf.vendor_id, itf.product_id});
            const bool vendor = is_module_vendor(itf.vendor_id);
            // A known identifier or the module vendor is enough to be listed; anything else needs
            // --all.
            if (!known && !vendor && !*all) continue;
            ModuleInfo m;
            m.itf = std::move(itf);
            // The known identifiers are tested first, so a known product of the module vendor gets
            // its proper label, and "unknown product" is left for the vendor's other products.
            if (known) {
                m.type = std::string(module_type_label(m.itf.product_id));
                read_module(m);
            } else if (vendor) {
                m.type = "unknown product";
                read_module(m);
            } else {
                // These interfaces are not opened, since they belong to other devices. Their mode,
                // version and reason all stay empty.
                m.type = "not a module";
            }
            modules.push_back(std::move(m));
        }
        log_clear();  // what the reads logged is no failure of the listing
        // Has to follow the loop: it needs the reasons read_module left, and the whole list, to
        // find the first match in table order.
        mark_default(modules, ctx.device);

        nlohmann::json list = nlohmann::json::array();
        for (const auto& m : modules) {
            // Two four-digit identifiers and the colon make nine characters, as in "1234:3001",
            // and the terminating null is the tenth.
            char id[16];
            std::snprintf(id, sizeof id, "%04x:%04x", m.itf.vendor_id, m.itf.product_id);
            if (ctx.json) {
                nlohmann::json j = {{"vendor", m.itf.vendor_id},
                                    {"product", m.itf.product_id},
                                    {"id", id},
                                    {"path", m.itf.path},
                                    {"type", m.type},
                                    {"default", m.is_default}};
                // Place, mode and version are always present and null when empty, so a reader can
                // count on the keys. "why" is different: it is left out when there is nothing to
                // explain.
                j["place"] = m.itf.place.empty() ? nlohmann::json(nullptr) : nlohmann::json(m.itf.place);
                j["mode"] = m.mode.empty() ? nlohmann::json(nullptr) : nlohmann::json(m.mode);
                j["normal"] = m.normal.empty() ? nlohmann::json(nullptr) : nlohmann::json(m.normal);
                if (!m.why.empty()) j["why"] = m.why;
                list.push_back(std::move(j));
                continue;
            }
            // Each part brings its own two leading spaces and is added only when it is there, so
            // an empty one leaves no gap. A module in update mode ends in "  update mode  (the
            // normal code does not run)", with "  (default)" behind it if it is marked.
            std::string line = std::string(id) + "  " + m.itf.path + "  type " + m.type;
            if (!m.itf.place.empty()) line += "  at " + m.itf.place;
            if (!m.mode.empty()) line += "  " + m.mode + " mode";
            if (!m.normal.empty()) line += "  normal code " + m.normal;
            if (!m.why.empty()) line += "  (" + m.why + ")";
            if (m.is_default) line += "  (default)";
            std::printf("%s\n", line.c_str());
        }
        // An empty list is written as an empty array in the JSON document; the sentence "No module
        // found." belongs to the text form only.
        if (ctx.json)
            ctx.result["modules"] = std::move(list);
        else if (modules.empty())
            std::printf("No module found.\n");
        std::fflush(stdout);
        return true;
    };
});

}  // namespace
}  // namespace kiv::tool
