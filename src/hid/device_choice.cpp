#include "hid/device_choice.hpp"

#include "hid/transport.hpp"

namespace kiv {

namespace {

struct DeviceChoice {
    std::string path;
    std::vector<std::string> listed_then;  // every other interface listed when the choice was made
};

DeviceChoice& device_choice() {
    static DeviceChoice choice;
    return choice;
}

bool path_listed(const std::vector<platform::HidInterface>& interfaces, const std::string& path) {
    for (const auto& itf : interfaces)
        if (platform::same_device_path(itf.path, path)) return true;
    return false;
}

}  // namespace

void choose_device(const std::string& path) {
    DeviceChoice& choice = device_choice();
    choice = DeviceChoice{path, {}};
    std::vector<platform::HidInterface> interfaces;
    if (path.empty() || !platform::hid_backend().enumerate(interfaces)) return;
    for (const auto& itf : interfaces)
        if (!platform::same_device_path(itf.path, path)) choice.listed_then.push_back(itf.path);
}

const std::string& chosen_device() { return device_choice().path; }

namespace hid_internal {

bool device_chosen() { return !device_choice().path.empty(); }

bool device_choice_allows(const std::vector<platform::HidInterface>& interfaces, const std::string& path) {
    const DeviceChoice& choice = device_choice();
    if (choice.path.empty() || platform::same_device_path(path, choice.path)) return true;
    if (path_listed(interfaces, choice.path)) return false;
    for (const auto& old : choice.listed_then)
        if (platform::same_device_path(old, path)) return false;
    return true;
}

void device_choice_follow(const std::string& path) {
    if (device_chosen()) device_choice().path = path;
}

}  // namespace hid_internal

}  // namespace kiv
