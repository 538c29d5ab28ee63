#pragma once
// Which module the console works on: the known modules on the bus, in the
// order the first-known-module search tries them (so the first is the one
// it finds), and the texts of the window's status line and module menu.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hid/device_id.hpp"

namespace kiv::console {

struct ModuleEntry {
    kiv_dev_id id;
    std::string path;       // the interface as the system lists it
    std::string_view type;  // the catalogue's type name; empty when it has none
};

// The active interfaces under a known module identifier: by the order of the
// module table, then in listing order. Empty when none, or when the system's
// list cannot be had.
std::vector<ModuleEntry> present_modules();
// The entry at `path` among `modules`; none when it is not there.
std::optional<ModuleEntry> module_at(const std::vector<ModuleEntry>& modules, const std::string& path);

// "1fd2:3008 LME  /dev/hidraw0": identifier, type (when it has one) and path.
std::string module_entry_text(const ModuleEntry& module);
// The status line: "Module: " and the entry's text, or "Module: no module".
std::string module_status_text(const std::optional<ModuleEntry>& module);

}  // namespace kiv::console
