#include "report_descriptor.hpp"

#include "sim/reports.hpp"

namespace kiv::uhid {

namespace {

// Short items: the tag with its size code (1, 2 bytes of data), then the data, little-endian.
void item(std::vector<std::uint8_t>& d, std::uint8_t tag, unsigned value) {
    if (value <= 0xFF) {
        d.push_back(static_cast<std::uint8_t>(tag | 1u));
        d.push_back(static_cast<std::uint8_t>(value));
    } else {
        d.push_back(static_cast<std::uint8_t>(tag | 2u));
        d.push_back(static_cast<std::uint8_t>(value & 0xFF));
        d.push_back(static_cast<std::uint8_t>(value >> 8));
    }
}

constexpr std::uint8_t kUsagePage = 0x04;
constexpr std::uint8_t kUsage = 0x08;
constexpr std::uint8_t kCollection = 0xA0;
constexpr std::uint8_t kEndCollection = 0xC0;
constexpr std::uint8_t kLogicalMinimum = 0x14;
constexpr std::uint8_t kLogicalMaximum = 0x24;
constexpr std::uint8_t kReportSize = 0x74;
constexpr std::uint8_t kReportId = 0x84;
constexpr std::uint8_t kReportCount = 0x94;
constexpr std::uint8_t kFeature = 0xB0;

}  // namespace

std::vector<std::uint8_t> module_report_descriptor() {
    std::vector<std::uint8_t> d;
    // Usage Page 0xFF00 (vendor defined) is two bytes of data whatever its value.
    d.insert(d.end(), {static_cast<std::uint8_t>(kUsagePage | 2u), 0x00, 0xFF});
    item(d, kUsage, 0x01);
    item(d, kCollection, 0x01);  // application
    item(d, kLogicalMinimum, 0);
    // 255 as a one-byte item would read as -1: two bytes.
    d.insert(d.end(), {static_cast<std::uint8_t>(kLogicalMaximum | 2u), 0xFF, 0x00});
    item(d, kReportSize, 8);
    for (const std::uint8_t id : sim::kKnownReports) {
        item(d, kReportId, id);
        item(d, kUsage, id);
        // The report's length counts its identifier byte; the descriptor does not.
        item(d, kReportCount, static_cast<unsigned>(sim::report_length(id) - 1));
        item(d, kFeature, 0x02);  // data, variable, absolute
    }
    d.push_back(kEndCollection);
    return d;
}

}  // namespace kiv::uhid
