#pragma once
// A simulated bus on virtual time, driven through its HID backend with real
// report bytes, the way the product reaches it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "platform/module_vendor.hpp"
#include "sim/module.hpp"
#include "sim/simulator.hpp"
#include "sim/trace.hpp"

namespace kiv::test {

// A 16-bit value as "0x" and four lower-case hexadecimal digits (USB identifiers, checksums).
inline std::string hex16(std::uint16_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%04x", v);
    return b;
}

using Bytes = std::vector<std::uint8_t>;

class SimBusTest : public ::testing::Test {
protected:
    static constexpr std::uint16_t V = platform::kModuleVendorId;

    // A scenario from JSON; fails the test when it does not parse.
    void start(const std::string& json) {
        std::string error;
        sim = sim::Simulator::from_json(json, &error);
        ASSERT_TRUE(sim) << error;
    }
    void start_default() { sim = sim::Simulator::with_default_scenario(); }
    // One module with extra keys, e.g. R"("faults": {"always_busy": true})".
    void start_module(const std::string& keys) { start(R"({"devices": [{)" + keys + "}]}"); }

    platform::HidBackend& hid() { return sim->backend(); }

    std::vector<platform::HidInterface> listed() {
        std::vector<platform::HidInterface> out;
        EXPECT_TRUE(hid().enumerate(out));
        return out;
    }
    // The listed identifiers, as "vvvv:pppp" strings in listing order.
    std::vector<std::string> listed_ids() {
        std::vector<std::string> out;
        for (const auto& itf : listed()) out.push_back(id_text(itf.vendor_id, itf.product_id));
        return out;
    }
    static std::string id_text(std::uint16_t vid, std::uint16_t pid) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04x:%04x", vid, pid);
        return buf;
    }
    // Opens the first listed interface with this identifier; kInvalidHandle when none opens.
    platform::hid_handle open_id(std::uint16_t vid, std::uint16_t pid) {
        for (const auto& itf : listed())
            if (itf.vendor_id == vid && itf.product_id == pid) return hid().open(itf.path);
        return platform::kInvalidHandle;
    }

    // A report of `len` bytes with identifier `id` and the given leading bytes after it.
    static Bytes report(std::uint8_t id, std::size_t len, const Bytes& rest = {}) {
        Bytes r(len, 0);
        r[0] = id;
        for (std::size_t i = 0; i < rest.size() && i + 1 < len; ++i) r[i + 1] = rest[i];
        return r;
    }
    static Bytes dev_ctrl(std::uint32_t command, std::uint32_t parameter = 0) {
        Bytes r(64, 0);
        r[0] = 10;
        for (int i = 0; i < 4; ++i) {
            r[4 + i] = static_cast<std::uint8_t>(parameter >> (8 * i));
            r[8 + i] = static_cast<std::uint8_t>(command >> (8 * i));
        }
        return r;
    }
    static std::uint32_t word(const Bytes& r, std::size_t at) {
        return r[at] | r[at + 1] << 8 | r[at + 2] << 16 | static_cast<std::uint32_t>(r[at + 3]) << 24;
    }

    bool set(platform::hid_handle h, const Bytes& r) { return hid().set_feature(h, r.data(), r.size()); }
    // Gets report `id` of `len` bytes; empty when the get fails.
    Bytes get(platform::hid_handle h, std::uint8_t id, std::size_t len) {
        Bytes r(len, 0);
        r[0] = id;
        return hid().get_feature(h, r.data(), r.size()) ? r : Bytes{};
    }
    // The answer word of a device-control command.
    std::uint32_t ask(platform::hid_handle h, std::uint32_t command, std::uint32_t parameter = 0) {
        EXPECT_TRUE(set(h, dev_ctrl(command, parameter)));
        Bytes r = get(h, 10, 64);
        EXPECT_EQ(r.size(), 64u);
        return r.size() == 64 ? word(r, 8) : 0xDEADBEEF;
    }

    sim::SimModule& module(std::size_t i = 0) { return sim->module(i); }

    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    std::unique_ptr<sim::Simulator> sim;
};

}  // namespace kiv::test
