/*
 * Turns the entries of a sysfs class folder into a sorted list of HID nodes with their identifiers
 * and place. For each entry the listing resolves the device's folder, reads its uevent text once
 * and hands that same text to the identifier parser and to hid_place_of_device. Missing or
 * malformed identifiers come back as nullopt and drop that entry alone, so the listing goes on
 * with the rest.
 */
#include "platform/hidraw_nodes.hpp"

#include "platform/hid_place.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kiv::platform {

namespace {

// A file that cannot be opened gives an empty string, which the listing then takes for a device
// without identifiers.
std::string read_small_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool hex_field(std::string_view text, std::uint32_t& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<std::string> uevent_value(std::string_view uevent, std::string_view key) {
    std::size_t start = 0;
    while (start < uevent.size()) {
        std::size_t end = uevent.find('\n', start);
        if (end == std::string_view::npos) end = uevent.size();
        const std::string_view line = uevent.substr(start, end - start);
        // The size check comes first because line[key.size()] must exist; the '=' keeps HID_ID
        // from matching a longer key such as HID_IDX.
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=')
            return std::string(line.substr(key.size() + 1));
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<HidIds> hid_ids_in_uevent(std::string_view uevent) {
    const auto id = uevent_value(uevent, "HID_ID");
    if (!id) return std::nullopt;
    const std::size_t first = id->find(':');
    const std::size_t second = first == std::string::npos ? first : id->find(':', first + 1);
    if (second == std::string::npos) return std::nullopt;
    std::uint32_t bus = 0, vendor = 0, product = 0;
    const std::string_view text(*id);
    // For 0003:00001209:00000A01 the colons are at 4 and 13, so the vendor is the 8 characters
    // from 5, read as 0x1209. The bus is parsed only to refuse malformed text.
    if (!hex_field(text.substr(0, first), bus) ||
        !hex_field(text.substr(first + 1, second - first - 1), vendor) ||
        !hex_field(text.substr(second + 1), product) || vendor > 0xFFFF || product > 0xFFFF)
        return std::nullopt;
    return HidIds{static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product)};
}

std::vector<HidrawNode> list_hidraw_nodes(const std::filesystem::path& sysfs_class) {
    struct Found {
        std::string device;  // its sysfs path, for the order
        HidrawNode node;
    };
    std::vector<Found> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(sysfs_class, ec)) {
        const std::string name = entry.path().filename().string();
        std::error_code resolved;
        const auto device = std::filesystem::canonical(entry.path() / "device", resolved);
        if (resolved) continue;  // gone meanwhile
        const std::string uevent = read_small_file(device / "uevent");
        const auto ids = hid_ids_in_uevent(uevent);
        if (!ids) continue;  // gone meanwhile, or not a HID device
        const std::string device_path = device.generic_string();
        found.push_back({device_path, {"/dev/" + name, *ids, hid_place_of_device(device_path, uevent)}});
    }
    // Directory iteration has no set order. Paths compare as text, so 1-10 comes before 1-2.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.device < b.device; });
    std::vector<HidrawNode> nodes;
    for (auto& f : found) nodes.push_back(std::move(f.node));
    return nodes;
}

}  // namespace kiv::platform
