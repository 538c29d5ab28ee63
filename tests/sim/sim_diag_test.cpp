// The simulated module's service functions: their scenario keys, saved state
// and the version-string record forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "codec/crc32.hpp"
#include "hid/transport.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/version_str.hpp"
#include "log/log.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "sim/diag_state.hpp"
#include "sim/module.hpp"
#include "sim/simulator.hpp"

namespace kiv {
namespace {

// Scenarios given as JSON text are built into simulators here and checked for exact error texts,
// for state that survives a save and load, and for version records that agree with the firmware
// header. This helper wraps the given keys in a single device object, which is why error paths
// begin with devices[0]. A refused scenario comes back as null with the reason in error. The
// fixture further down builds on it and adds a backend override and an open handle, set up in that
// order.
std::unique_ptr<sim::Simulator> module_with(const std::string& keys, std::string* error) {
    return sim::Simulator::from_json(R"({"devices": [{)" + keys + "}]}", error);
}

TEST(SimDiagScenario, WrongKeysAreNamed) {
    struct Case {
        const char* keys;
        const char* error;
    };
    // An unknown key is reported at the object that holds it, while a bad value is reported at the
    // path of the key itself. The range cases sit one past the limit: camera 4 where 3 is the
    // highest, and 256 where 255 is.
    for (auto c : {
             Case{R"("camera_image": {"patern": "ramp"})",
                  R"(devices[0].camera_image: unknown key "patern")"},
             Case{R"("camera_image": {"pattern": "stripes"})",
                  R"(devices[0].camera_image.pattern: "stripes" is not "scene" or "ramp")"},
             Case{R"("camera_image": {"skip_offset_at_chunk": 7})",
                  "devices[0].camera_image.skip_offset_at_chunk: the data reports are numbered 0 to 6"},
             Case{R"("camera_image": {"faulty_camera": 4})",
                  "devices[0].camera_image.faulty_camera: cameras are numbered 0 to 3"},
             Case{R"("version_record": "utf8")",
                  R"(devices[0].version_record: "utf8" is not "wide" or "8bit")"},
             Case{R"("camera_writes": [{"camera": 4}])",
                  "devices[0].camera_writes[0].camera: cameras are numbered 0 to 3"},
             Case{R"("i2c_test_result": 256)",
                  "devices[0].i2c_test_result: 256 is out of range (at most 255)"},
             Case{R"("camera_reg_fail_at": true)",
                  R"(devices[0].camera_reg_fail_at: expected an unsigned number or a "0x" hex string)"},
         }) {
        std::string error;
        EXPECT_FALSE(module_with(c.keys, &error)) << c.keys;
        EXPECT_EQ(error, c.error);
    }
}

TEST(SimDiagScenario, SavedStateKeepsTheServiceFunctionState) {
    std::string error;
    // The values are chosen to stand out after the round trip. The I2C result is written as the
    // hex string "0x1f", that is 31, beside plain numbers such as 28.
    auto sim =
        module_with(R"("camera_reg_fail_at": 5, "camera_reg_writes_received": 2, "i2c_test_result": "0x1f",
        "camera_writes": [{"camera": 1, "selector": 1, "register": 15, "value": 28}],
        "camera_image": {"pattern": "ramp", "not_ready_answers": 4, "skip_offset_at_chunk": 2,
                         "bad_checksum": true, "faulty_camera": 1})",
                    &error);
    ASSERT_TRUE(sim) << error;
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    const auto path =
        std::filesystem::temp_directory_path() / ("kiv-sim-diag-" + std::to_string(::getpid()) + ".json");
    ASSERT_TRUE(sim->save_state(path, &error)) << error;
    auto fresh = sim::Simulator::with_default_scenario();
    ASSERT_TRUE(fresh->load_state(path, &error)) << error;
    std::filesystem::remove(path);
    EXPECT_EQ(fresh->module(0).state().diag, sim->module(0).state().diag);
    // Equality alone would also hold if both sides had lost their values, so one write to camera 1
    // and the faulty camera number are checked by themselves.
    EXPECT_EQ(fresh->module(0).state().diag.writes_to(1).size(), 1u);
    EXPECT_EQ(fresh->module(0).state().diag.image.faulty_camera, 1u);
}

class SimVersionRecordTest : public ::testing::Test {
protected:
    void TearDown() override {
        kiv_close_dev(handle);
        log_reset();
    }
    void start(const std::string& keys) {
        // A test may call this repeatedly, so the previous handle is closed while its backend and
        // simulator still exist. On the first call the handle is still kInvalidHandle.
        kiv_close_dev(handle);
        use_backend.reset();  // before the simulator it points at goes
        std::string error;
        sim = module_with(keys, &error);
        ASSERT_TRUE(sim) << error;
        // The override must be in place before the open below, so that the library finds the
        // simulated device.
        use_backend = std::make_unique<platform::ScopedHidBackend>(sim->backend());
        handle = kiv_open_dev(kModuleVendorId, 0x3008);
        ASSERT_NE(handle, kInvalidHandle);
    }

    // Members are destroyed in reverse order: the backend override goes before the simulator it
    // points at, and the clock override before its clock.
    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    kiv_handle handle = kInvalidHandle;
};

TEST_F(SimVersionRecordTest, RecordFormsKeepHeaderAndModuleCheckConsistent) {
    struct Case {
        const char* keys;
        std::uint16_t length;
        std::uint16_t record_version;
    };
    // The wide form is 364 bytes: 4 of head and three texts of 120. The decimal 515 is 0x203 and
    // keeps that length, while version 0x0001 gives 184 bytes without naming a form.
    for (auto c :
         {Case{R"("version_record": "8bit")", 184, 0x100},
          Case{R"("versions": {"normal": "2.1.0925.1"}, "version_record": "wide")", 364, 0x101},
          Case{R"("version_record_version": 515)", 364, 0x203},
          Case{R"("versions": {"normal": "2.1.0925.1"}, "version_record_version": "0x0001")", 184, 0x0001}}) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        kiv_ver_str raw;
        ASSERT_TRUE(kiv_get_version_str(handle, &raw));
        EXPECT_EQ(raw.length(), c.length);
        EXPECT_EQ(raw.record_version(), c.record_version);

        kiv_fw_hdr hdr;
        ASSERT_TRUE(kiv_get_fw_hdr(handle, &hdr, nullptr));
        const FwRegionDesc ver = hdr.region(FwRegion::version_string);
        EXPECT_EQ(ver.length, c.length);
        // The CRC covers just the record's own length, so a 184-byte record must not be summed
        // over the longer wide size.
        EXPECT_EQ(ver.crc, calc_crc32(raw.bytes.data(), c.length));
        // The module's own check of the record agrees with its header.
        ASSERT_TRUE(kiv_set_fw_hdr(handle, &hdr, fw_request::check_ver_str));
        std::uint32_t status = 0;
        // The outcome of the check is read back from the status word, since a successful set shows
        // just that the request was accepted.
        ASSERT_TRUE(kiv_get_fw_hdr(handle, nullptr, &status));
        EXPECT_TRUE(status & fw_status::ver_str_ok);
    }
}

}  // namespace
}  // namespace kiv
