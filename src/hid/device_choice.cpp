/*
 * Keeps the program on one chosen module across resets, and looks interfaces up by path, place or
 * identifier pattern. choose() notes where the module sits and what else is listed; allows() later
 * weighs a fresh listing against those notes. follow() moves only the path, so the place and the
 * neighbours stay as first noted.
 */
#include "hid/device_choice.hpp"

namespace kiv {

namespace {

thread_local DeviceChoice* t_current_choice = nullptr;

}  // namespace

bool same_interface(const platform::HidInterface& noted, const platform::HidInterface& listed) {
    if (!platform::same_device_path(noted.path, listed.path)) return false;
    // An unknown place on either side cannot contradict, so the path alone then decides.
    return noted.place.empty() || listed.place.empty() || noted.place == listed.place;
}

std::string place_in(const std::vector<platform::HidInterface>& interfaces, const std::string& path) {
    for (const auto& itf : interfaces)
        if (platform::same_device_path(itf.path, path)) return itf.place;
    return {};
}

const platform::HidInterface* find_listed_device(const std::vector<platform::HidInterface>& interfaces,
                                                 const std::string& device) {
    // An empty name would otherwise equal the empty place of an interface whose place is unknown.
    if (device.empty()) return nullptr;
    // Paths are tried over the whole list first, so a path match wins over an earlier entry's
    // place match.
    for (const auto& itf : interfaces)
        if (platform::same_device_path(itf.path, device)) return &itf;
    for (const auto& itf : interfaces)
        if (itf.place == device) return &itf;
    return nullptr;
}

namespace {
// One to four hexadecimal digits; empty stays empty.
bool parse_hex16(const std::string& text, std::optional<std::uint16_t>* value) {
    // Success with `value` left unset is what makes this side of the pattern match any identifier.
    if (text.empty()) return true;
    // Four digits reach at most 0xFFFF, so the narrowing cast below loses nothing.
    if (text.size() > 4) return false;
    unsigned v = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        v = v * 16 + static_cast<unsigned>(digit);
    }
    *value = static_cast<std::uint16_t>(v);
    return true;
}
}  // namespace

std::optional<IdPattern> parse_id_pattern(const std::string& text) {
    const std::size_t colon = text.find(':');
    // Exactly one colon is required: "1209:" gives vendor 0x1209 and no product, while "1:2:3" is
    // no pattern.
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return std::nullopt;
    IdPattern pattern;
    if (!parse_hex16(text.substr(0, colon), &pattern.vendor) ||
        !parse_hex16(text.substr(colon + 1), &pattern.product))
        return std::nullopt;
    if (!pattern.vendor && !pattern.product) return std::nullopt;  // a bare ":"
    return pattern;
}

void DeviceChoice::choose(const std::string& path) {
    path_ = path;
    place_.clear();
    listed_then_.clear();
    std::vector<platform::HidInterface> interfaces;
    // When the listing fails the path is already set, so the choice is in force with no place or
    // neighbours noted.
    if (path.empty() || !platform::hid_backend().enumerate(interfaces)) return;
    place_ = place_in(interfaces, path);
    for (const auto& itf : interfaces)
        if (!platform::same_device_path(itf.path, path)) listed_then_.push_back(itf.path);
}

bool DeviceChoice::allows(const std::vector<platform::HidInterface>& interfaces,
                          const std::string& path) const {
    if (path_.empty()) return true;
    // The module sits where it sat: its place tells it from any other module,
    // of the same product too, whatever the paths.
    const std::string place = place_in(interfaces, path);
    const bool places_known = !place_.empty() && !place.empty();
    if (places_known && place != place_) return false;
    if (platform::same_device_path(path, path_)) return true;
    // While the chosen interface is listed, nothing else is taken; a module
    // reset at the same time may have been given its old node, which then
    // says nothing of the chosen one.
    const platform::HidInterface chosen{.path = path_, .place = place_};
    // Example: chosen A at place 1; after a reset A is listed at place 2 and B at place 1. A no
    // longer counts as the chosen interface, so B is allowed.
    for (const auto& itf : interfaces)
        if (same_interface(chosen, itf)) return false;
    if (places_known) return true;
    for (const auto& old : listed_then_)
        if (platform::same_device_path(old, path)) return false;
    return true;
}

void DeviceChoice::follow(const std::string& path) {
    // Without a choice, opening a module must not create one.
    if (chosen()) path_ = path;
}

DeviceChoice& process_device_choice() {
    static DeviceChoice choice;
    return choice;
}

DeviceChoice& current_device_choice() {
    return t_current_choice ? *t_current_choice : process_device_choice();
}

// Keeps only a pointer, so `choice` must outlive the guard; nested guards restore the outer choice
// when destroyed in reverse order on the same thread.
ScopedDeviceChoice::ScopedDeviceChoice(DeviceChoice& choice) : previous_(t_current_choice) {
    t_current_choice = &choice;
}
ScopedDeviceChoice::~ScopedDeviceChoice() { t_current_choice = previous_; }

}  // namespace kiv
