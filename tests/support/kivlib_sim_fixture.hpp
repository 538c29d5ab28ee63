#pragma once
// One simulated module on virtual time, opened the way the device library
// expects its caller to open it; for tests that assert report bytes, log
// lines and what the module holds afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hid/transport.hpp"
#include "log/log.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "sim/module.hpp"
#include "sim/simulator.hpp"
#include "sim/trace.hpp"

namespace kiv::test {

class SimModuleTest : public ::testing::Test {
protected:
    void SetUp() override { log_reset(); }
    void TearDown() override {
        kiv_close_dev(handle);
        log_reset();
    }

    // One module, product `pid`, with the extra scenario keys `module_keys`
    // (e.g. R"("mode": "update")"), opened; the trace and the log start empty.
    // A second start replaces the first module (for tables of cases).
    void start(const std::string& module_keys = {}, std::uint16_t product = 0x3008) {
        kiv_close_dev(handle);
        handle = kInvalidHandle;
        use_backend.reset();
        sim.reset();
        char head[96];
        std::snprintf(head, sizeof head, R"({"devices": [{"type": "module", "product": "0x%04x")", product);
        const std::string json = std::string(head) + (module_keys.empty() ? "" : ", " + module_keys) + "}]}";
        std::string error;
        sim = sim::Simulator::from_json(json, &error);
        ASSERT_TRUE(sim) << error << "\n" << json;
        use_backend = std::make_unique<platform::ScopedHidBackend>(sim->backend());
        pid = product;
        handle = kiv_open_dev(vid, pid);
        ASSERT_NE(handle, kInvalidHandle);
        sim->clear_trace();
        log_clear();
    }

    sim::SimModule& module() { return sim->module(0); }
    const sim::Trace& trace() { return sim->trace(); }
    // Every report the host sent (sets) or fetched (gets), all identifiers.
    std::size_t sets() { return trace().of_kind(sim::TraceKind::set_feature).size(); }
    bool logged(const std::string& text) { return log_history().find(text) != std::string::npos; }

    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    kiv_handle handle = kInvalidHandle;
    std::uint16_t vid = kModuleVendorId;
    std::uint16_t pid = 0x3008;
};

}  // namespace kiv::test
