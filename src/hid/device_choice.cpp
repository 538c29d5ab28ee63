#include "hid/device_choice.hpp"

namespace kiv {

namespace {

thread_local DeviceChoice* t_current_choice = nullptr;

bool path_listed(const std::vector<platform::HidInterface>& interfaces, const std::string& path) {
    for (const auto& itf : interfaces)
        if (platform::same_device_path(itf.path, path)) return true;
    return false;
}

}  // namespace

std::string place_in(const std::vector<platform::HidInterface>& interfaces, const std::string& path) {
    for (const auto& itf : interfaces)
        if (platform::same_device_path(itf.path, path)) return itf.place;
    return {};
}

const platform::HidInterface* find_listed_device(const std::vector<platform::HidInterface>& interfaces,
                                                 const std::string& device) {
    if (device.empty()) return nullptr;
    for (const auto& itf : interfaces)
        if (platform::same_device_path(itf.path, device)) return &itf;
    for (const auto& itf : interfaces)
        if (itf.place == device) return &itf;
    return nullptr;
}

void DeviceChoice::choose(const std::string& path) {
    path_ = path;
    place_.clear();
    listed_then_.clear();
    std::vector<platform::HidInterface> interfaces;
    if (path.empty() || !platform::hid_backend().enumerate(interfaces)) return;
    place_ = place_in(interfaces, path);
    for (const auto& itf : interfaces)
        if (!platform::same_device_path(itf.path, path)) listed_then_.push_back(itf.path);
}

bool DeviceChoice::allows(const std::vector<platform::HidInterface>& interfaces,
                          const std::string& path) const {
    if (path_.empty() || platform::same_device_path(path, path_)) return true;
    if (path_listed(interfaces, path_)) return false;
    // The module sits where it sat: its place tells it from any other module,
    // of the same product too.
    const std::string place = place_in(interfaces, path);
    if (!place_.empty() && !place.empty()) return place == place_;
    for (const auto& old : listed_then_)
        if (platform::same_device_path(old, path)) return false;
    return true;
}

void DeviceChoice::follow(const std::string& path) {
    if (chosen()) path_ = path;
}

DeviceChoice& process_device_choice() {
    static DeviceChoice choice;
    return choice;
}

DeviceChoice& current_device_choice() {
    return t_current_choice ? *t_current_choice : process_device_choice();
}

ScopedDeviceChoice::ScopedDeviceChoice(DeviceChoice& choice) : previous_(t_current_choice) {
    t_current_choice = &choice;
}
ScopedDeviceChoice::~ScopedDeviceChoice() { t_current_choice = previous_; }

}  // namespace kiv
