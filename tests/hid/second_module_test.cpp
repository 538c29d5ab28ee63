// A second module on the bus while the first one is reset: wherever the
// program waits for a module to come back (the reset, both mode switches, the
// flash builder's hand-over, the legacy procedure), the other module is never
// taken for it, whether the reset one returns as it was, under another
// identifier, or not at all; and the other module is never sent anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fw_update_fixture.hpp"
#include "fwupdate/fw_update.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/mode_switch.hpp"
#include "log/log.hpp"
#include "sim_test_support.hpp"

namespace kiv {
namespace {

using sim::FwMode;
using sim::TraceKind;

// How the reset module comes back: extra keys of its scenario.
struct Return {
    const char* name;
    std::string keys;
    bool back;
    std::uint16_t back_as;  // 0: its own identifier
};

std::string return_as(std::uint16_t pid) {
    return R"("faults": {"return_as": {"vendor": ")" + test::hex16(kModuleVendorId) + R"(", "product": ")" +
           test::hex16(pid) + R"("}})";
}

const std::vector<Return> kReturns = {
    {"comes back", R"("reset_off_bus_ms": 1000)", true, 0},
    {"comes back under another identifier", return_as(0x3014), true, 0x3014},
    {"never comes back", R"("faults": {"never_return_after_reset": true})", false, 0},
};

// Index 0 is the other module, listed first; index 1 is the one reset.
class SecondModuleTest : public test::SimBusTest {
protected:
    static constexpr std::size_t kOther = 0;
    static constexpr std::size_t kReset = 1;

    void SetUp() override { log_reset(); }
    void TearDown() override {
        kiv_close_dev(handle);
        log_reset();
    }
    void start_two(std::uint16_t other_pid, const std::string& other_keys, std::uint16_t reset_pid,
                   const std::string& reset_keys) {
        kiv_close_dev(handle);
        use_backend.reset();
        log_reset();
        const auto module_json = [](std::uint16_t pid, const std::string& keys) {
            return R"({"product": ")" + test::hex16(pid) + "\"" + (keys.empty() ? "" : ", " + keys) + "}";
        };
        start(R"({"devices": [)" + module_json(other_pid, other_keys) + ", " +
              module_json(reset_pid, reset_keys) + "]}");
        use_backend = std::make_unique<platform::ScopedHidBackend>(hid());
        vid = V;
        pid = reset_pid;
        // The caller holds the reset module, not the other one of its identifier.
        handle = kInvalidHandle;
        for (const auto& itf : listed())
            if (itf.path == "sim:1") handle = hid().open(itf.path);
        ASSERT_NE(handle, kInvalidHandle);
        other_before = module(kOther).state();
        sim->clear_trace();
    }
    // The other module was neither sent nor asked anything and is as it was.
    void expect_other_untouched() {
        for (const auto& e : sim->trace().entries)
            EXPECT_FALSE(e.is_report() && e.module == kOther) << sim->trace().to_text();
        EXPECT_TRUE(module(kOther).state() == other_before);
    }
    // The handle in the slot talks to the reset module.
    void expect_handle_on_reset_module() {
        std::uint32_t mode = 0;
        ASSERT_TRUE(kiv_get_fw_mode(handle, &mode));
        EXPECT_EQ(sim->trace().entries.back().module, kReset);
    }
    void expect_left_alone_line(std::uint16_t other_pid) {
        const std::string line =
            " Failed.\r\nThe module did not come back; the other modules on the bus were left "
            "alone: " +
            id_text(V, other_pid) + " (sim:0).\r\n";
        EXPECT_NE(log_history().find(line), std::string::npos) << log_history();
    }

    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    kiv_handle handle = kInvalidHandle;
    std::uint16_t vid = 0, pid = 0;
    sim::ModuleState other_before;
};

TEST_F(SecondModuleTest, ResetNeverTakesTheOtherModuleForTheOneThatComesBack) {
    struct Case {
        const char* other;
        std::uint16_t other_pid;
    };
    // A reconnect candidate of another product, and a twin under the same identifier.
    for (const Case& other : {Case{"0x3002 beside it", 0x3002}, Case{"a twin 0x3008 beside it", 0x3008}}) {
        for (const Return& r : kReturns) {
            SCOPED_TRACE(std::string(other.other) + ", " + r.name);
            start_two(other.other_pid, "", 0x3008, r.keys);
            const bool ok = kiv_reset_dev(handle, vid, pid);
            ASSERT_EQ(ok, r.back) << log_history();
            if (ok) {
                EXPECT_EQ(pid, r.back_as ? r.back_as : 0x3008);
                expect_handle_on_reset_module();
                // The disconnection of the reset module is seen, twin or not.
                EXPECT_EQ(log_history().find("[Warning]"), std::string::npos) << log_history();
            } else {
                EXPECT_EQ(handle, kInvalidHandle);
                expect_left_alone_line(other.other_pid);
                EXPECT_EQ(log_history().find(" -> Open new device"), std::string::npos) << log_history();
            }
            expect_other_untouched();
        }
    }
}

TEST_F(SecondModuleTest, ModuleBackUnderTheOtherModulesIdentifierIsStillFound) {
    start_two(0x3002, "", 0x3008, return_as(0x3002));
    ASSERT_TRUE(kiv_reset_dev(handle, vid, pid)) << log_history();
    EXPECT_EQ(pid, 0x3002);
    expect_handle_on_reset_module();
    expect_other_untouched();
}

TEST_F(SecondModuleTest, ModuleThatNeverComesBackSaysSoAndNamesTheOthers) {
    start_two(0x3002, "", 0x3008, R"("faults": {"never_return_after_reset": true})");
    EXPECT_FALSE(kiv_reset_dev(handle, vid, pid));
    expect_left_alone_line(0x3002);
}

TEST_F(SecondModuleTest, OneModuleAloneLogsAsBefore) {
    start(R"({"devices": [{"faults": {"never_return_after_reset": true}}]})");
    use_backend = std::make_unique<platform::ScopedHidBackend>(hid());
    vid = V;
    pid = 0x3008;
    handle = kiv_open_dev(vid, pid);
    ASSERT_NE(handle, kInvalidHandle);
    EXPECT_FALSE(kiv_reset_dev(handle, vid, pid));
    EXPECT_TRUE(log_history().ends_with(". Failed.\r\n")) << log_history();
}

TEST_F(SecondModuleTest, ModeSwitchesNeverTakeTheOtherModuleForTheOneThatComesBack) {
    // The other module already runs its update code: a switch that took it for
    // the reset one would find the wanted mode and report success.
    for (bool older : {false, true}) {
        for (const Return& r : kReturns) {
            SCOPED_TRACE(std::string(older ? "older switch, " : "switch, ") + r.name);
            start_two(0x3002, R"("mode": "update")", 0x3008, r.keys);
            const bool ok = older ? kiv_switch_mode_older_fw(vid, pid, handle, dev_mode::update, {}, {})
                                  : kiv_switch_mode(vid, pid, handle, dev_mode::update, {});
            ASSERT_EQ(ok, r.back) << log_history();
            if (ok) {
                EXPECT_EQ(module(kReset).mode(), FwMode::update);
                EXPECT_EQ(pid, r.back_as ? r.back_as : 0x3008);
                expect_handle_on_reset_module();
            } else {
                expect_left_alone_line(0x3002);
            }
            expect_other_untouched();
        }
    }
}

// The update of one module while another, already in update mode, sits on the bus.
class SecondModuleUpdateTest : public test::FwUpdateTest {
protected:
    static constexpr std::size_t kOther = 0;

    struct Procedure {
        const char* name;
        std::uint16_t pid;
        std::string keys;
        bool legacy;
    };

    void start_two(const Procedure& p, const Return& r) {
        const auto module_json = [](std::uint16_t pid, const std::string& keys) {
            return R"({"product": ")" + test::hex16(pid) + "\"" + (keys.empty() ? "" : ", " + keys) + "}";
        };
        std::string keys = p.keys;
        if (!r.keys.empty()) keys += (keys.empty() ? "" : ", ") + r.keys;
        start_bus(R"({"devices": [)" + module_json(0x3008, R"("mode": "update")") + ", " +
                      module_json(p.pid, keys) + "]}",
                  1, p.pid);
        other_before = sim->module(kOther).state();
    }
    void expect_other_untouched() {
        for (const auto& e : sim->trace().entries)
            EXPECT_FALSE(e.is_report() && e.module == kOther) << "the other module was sent a report";
        EXPECT_TRUE(sim->module(kOther).state() == other_before);
    }
    std::filesystem::path image_file(const Procedure& p) {
        test::ib::Bytes bytes;
        if (p.legacy) {
            bytes = test::ib::build_legacy_image(
                test::ib::default_legacy_image({"1.0.0000.1", "1.3.0101.1", "1.0.0000.1"}));
        } else {
            bytes = file_bytes(
                test::ib::default_full_image({.pid = p.pid}, {"1.0.0000.9", "2.5.0101.3", "2.3.1311.2"}));
        }
        const auto path = dir.path() / "image.bin";
        std::string error;
        EXPECT_TRUE(test::ib::write_file(path.string(), bytes, &error)) << error;
        return path;
    }

    sim::ModuleState other_before;
};

TEST_F(SecondModuleUpdateTest, UpdateNeverWritesIntoTheOtherModule) {
    // Each way the update waits for its module: the current switch (method 3),
    // the older switch (method 0), the flash builder's hand-over (method 4) and
    // the legacy procedure.
    const Procedure procedures[] = {
        {"method 3", 0x3002, "", false},
        {"method 0", 0x3002, test::kMethod0Keys, false},
        {"method 4", 0x3002, test::kMethod4Keys, false},
        {"legacy", 0x3001, R"("versions": {"normal": "1.2.0330.4", "update": "1.2.0330.4"})", true},
    };
    for (const Procedure& p : procedures) {
        for (const Return& r : kReturns) {
            SCOPED_TRACE(std::string(p.name) + ", " + r.name);
            start_two(p, r);
            const auto path = image_file(p);
            const bool ok = fw_update_from_file(vid, pid, path, 0);
            ASSERT_EQ(ok, r.back) << log.text();
            if (ok) {
                EXPECT_EQ(state().mode, FwMode::normal);
                EXPECT_TRUE(state().code_verified);
                EXPECT_EQ(module_version(1), p.legacy ? "1.3.0101.1" : "2.5.0101.3");
            }
            expect_other_untouched();
            EXPECT_EQ(sim->open_handles(), 0u);
        }
    }
}

}  // namespace
}  // namespace kiv
