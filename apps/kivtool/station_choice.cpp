/*
 * Decides whether a command may run on several modules and which modules those are.
 * several_modules_refusal judges the command line alone, without looking at the bus. The two
 * choose functions turn --device values or the bus listing into a StationChoice, dropping repeats
 * through already_chosen. Trouble comes back as text in `refusal`, with `modules` left empty.
 */
#include "station_choice.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "module_probe.hpp"

namespace kiv::tool {

namespace {

// Commands that take no module, and those that write one file named on the line.
constexpr std::array<std::string_view, 4> kNoModule = {"list", "image-info", "model-config bin2txt", "help"};
constexpr std::array<std::string_view, 3> kOneFile = {"cali get", "model-config get", "raw-image"};

// Compares the whole subcommand path: "cali get" is found in kOneFile, "cali set" is not.
bool contains(const auto& names, const std::string& command) {
    return std::find(names.begin(), names.end(), command) != names.end();
}

// The same module is one with the same path, or with the same place when it has one. Empty places
// are not compared, or all modules without a place would count as one.
bool already_chosen(const StationChoice& choice, const platform::HidInterface& itf) {
    return std::any_of(choice.modules.begin(), choice.modules.end(), [&](const platform::HidInterface& m) {
        return m.path == itf.path || (!itf.place.empty() && m.place == itf.place);
    });
}

}  // namespace

// The command itself is judged before --backup, so a command that takes no module gets that reason
// even when a backup was named.
std::string several_modules_refusal(const std::string& command, bool backup_given) {
    if (contains(kNoModule, command))
        return "`kivtool " + command + "` works on no module: several --device and --all do not apply to it.";
    if (contains(kOneFile, command))
        return "`kivtool " + command +
               "` writes its files for one module: run it once per module, each with its own\n"
               "--device PLACE and file names.";
    if (backup_given)
        return "--backup names one file for one module: leave it out with several modules (each Set then\n"
               "saves its backup in a new file of its own in the folder \"backups\").";
    return {};
}

bool one_module_at_a_time(const std::string& command) {
    // A prefix test, so it covers every subcommand of the two groups.
    return command.starts_with("cali") || command.starts_with("model-config");
}

std::string module_label(const platform::HidInterface& itf) {
    // run_one also puts this text after --device in its hints, so it has to be something --device
    // accepts.
    return itf.place.empty() ? itf.path : itf.place;
}

StationChoice choose_named_modules(const std::vector<std::string>& devices) {
    StationChoice choice;
    for (const auto& device : devices) {
        const DeviceLookup lookup = look_up_device(device);
        // One value that fails refuses the whole choice. When nothing answers, or the bus cannot
        // be listed, the refusal gives no further detail.
        if (lookup.found != DeviceLookup::Found::module) {
            choice.refusal = "--device \"" + device + "\" names no one module";
            if (lookup.found == DeviceLookup::Found::not_module)
                choice.refusal +=
                    ": " + lookup.chosen.path + " (" + id_text(lookup.chosen) + ") is not a module";
            else if (lookup.found == DeviceLookup::Found::several)
                choice.refusal += ": it fits " + std::to_string(lookup.matches.size()) +
                                  " modules; name each by its path or place";
            choice.refusal += ". Nothing was done on any module.";
            // Drops the modules that earlier values had already named, so a caller cannot start on
            // part of the list.
            choice.modules.clear();
            return choice;
        }
        // A module named once by path and once by place stays in the list once, where it was first
        // named.
        if (!already_chosen(choice, lookup.chosen)) choice.modules.push_back(lookup.chosen);
    }
    return choice;
}

StationChoice choose_all_modules() {
    StationChoice choice;
    std::vector<platform::HidInterface> listed;
    if (!list_modules(listed)) {
        choice.refusal = "the system's HID interfaces cannot be listed.";
        return choice;
    }
    for (const auto& itf : listed)
        if (!already_chosen(choice, itf)) choice.modules.push_back(itf);
    // An empty choice is a refusal here, so the caller need not treat it apart from a failed
    // listing.
    if (choice.modules.empty()) choice.refusal = "--all found no module.";
    return choice;
}

}  // namespace kiv::tool
