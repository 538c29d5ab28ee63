// The operations' outcomes, on the simulator: the error code, the console's
// lines, the module as it was last seen, where it was left and what was
// read. What the log says is the transcript; these are what front ends decide by.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "log/log.hpp"
#include "ops/cameras.hpp"
#include "ops/header.hpp"
#include "ops/i2c_test.hpp"
#include "ops/mode.hpp"
#include "ops/reset.hpp"
#include "ops/session.hpp"
#include "ops/versions.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "platform/stop_request.hpp"
#include "sim/module.hpp"
#include "sim/sim_backend.hpp"
#include "sim/simulator.hpp"
#include "hooked_clock.hpp"
#include "sim_test_support.hpp"

namespace kiv {
namespace {

using ops::ErrorCode;
using ops::FirmwareMode;
using Lines = std::vector<std::string>;

constexpr std::uint16_t kVendor = kModuleVendorId;

// Each test builds its simulated module with start(), runs operations on the session and checks
// the returned outcome. start() may be called several times in one test; each call replaces the
// simulator, the installed backend and the session together.
class OpsTest : public ::testing::Test {
protected:
    // The process-wide log outlives a test, and some checks need it empty at the start.
    void SetUp() override { log_reset(); }
    void TearDown() override {
        // A stop request made for the whole process would otherwise interrupt the operations of
        // every later test in the same run.
        platform::clear_stop();
        log_reset();
    }

    // One module of `product` with the extra scenario keys; "none" for an empty bus.
    void start(const std::string& keys = {}, std::uint16_t product = 0x3008) {
        // The installed scope was built from the current simulator's backend, so it has to go
        // before the assignment to sim below destroys that simulator.
        use_backend.reset();
        // A fresh session carries over no chosen device, log text or stop request from an earlier
        // start() in the same test.
        session = std::make_unique<ops::Session>();
        // The keys are pasted in as raw JSON members, with the comma added only when there are
        // some. For example, "mode": "flash_builder" with the default product gives {"devices":
        // [{"product": "0x3008", "mode": "flash_builder"}]}.
        const std::string json = keys == "none" ? R"({"devices": []})"
                                                : R"({"devices": [{"product": ")" + test::hex16(product) +
                                                      "\"" + (keys.empty() ? "" : ", " + keys) + "}]}";
        std::string error;
        sim = sim::Simulator::from_json(json, &error);
        ASSERT_TRUE(sim) << error;
        use_backend = std::make_unique<platform::ScopedHidBackend>(sim->backend());
    }
    // Tests expect 0 here after their operations, on failure paths too: an operation must close
    // what it opened. The cast to a reference throws std::bad_cast if the backend is of another
    // type.
    std::size_t open_handles() { return dynamic_cast<sim::SimBackend&>(sim->backend()).open_handles(); }

    // The order of these members matters, since they are destroyed in reverse: the session first,
    // then the backend scope before the simulator it was built from, and the clock scope before
    // its clock.
    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    std::unique_ptr<ops::Session> session;
};

TEST_F(OpsTest, WithoutAModuleTheOutcomeSaysWhyAndNamesNoModule) {
    struct Case {
        const char* keys;
        const char* device;
        ErrorCode error;
        const char* message;
    };
    // Three ways to find no usable module: an empty bus, a module that is held open elsewhere, and
    // a choice of sim:7 when the only module is sim:0.
    for (const Case& c : {
             Case{"none", "", ErrorCode::no_module, "No known module is attached."},
             Case{R"("faults": {"opened_elsewhere": true})", "", ErrorCode::module_in_use,
                  "A module is attached but cannot be opened: another program may have it open, or access is "
                  "denied."},
             Case{"", "sim:7", ErrorCode::no_module, "The chosen module sim:7 is not attached."},
         }) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        session->choose_device(c.device);
        const auto read = ops::read_versions(*session);
        EXPECT_EQ(read.outcome.error, c.error);
        // True for module_in_use as well as for no_module, so a caller that needs to tell them
        // apart has to look at the error code.
        EXPECT_TRUE(read.outcome.module_not_found());
        EXPECT_EQ(read.outcome.message, c.message);
        // The console line is the same in all three cases; only the error and the message give the
        // reason.
        EXPECT_EQ(read.outcome.lines, Lines{"Fail to Get Version String.\r\n"});
        EXPECT_FALSE(read.outcome.module);
    }
}

TEST_F(OpsTest, ReadsReturnWhatTheModuleHoldsAndWhereItIs) {
    start(R"("versions": {"boot": "1.0.0000.7", "normal": "2.5.0101.3", "update": "2.3.1311.2"})", 0x3002);
    // The callback gets the module that was found. Comparing the whole list below also proves that
    // it ran exactly once.
    std::vector<std::string> found;
    const auto versions = ops::read_versions(
        *session, [&](const ops::ModuleRef& m) { found.push_back(m.path + " " + std::string(m.type)); });
    ASSERT_TRUE(versions.ok()) << versions.outcome.message;
    EXPECT_EQ(found, Lines{"sim:0 LMB"});
    EXPECT_EQ(versions.value.type, "LMB");
    EXPECT_EQ(versions.value.versions, (ops::Versions{"1.0.0000.7", "2.5.0101.3", "2.3.1311.2"}));
    EXPECT_EQ(versions.outcome.lines, Lines{"Get version string done.\r\n"});
    ASSERT_TRUE(versions.outcome.module);
    EXPECT_EQ(versions.outcome.module->id, (kiv_dev_id{kVendor, 0x3002}));
    EXPECT_EQ(versions.outcome.module->path, "sim:0");
    EXPECT_EQ(versions.outcome.module->type, "LMB");

    const auto header = ops::read_header(*session);
    ASSERT_TRUE(header.ok());
    // The length compared is that of the header that was read, so the simulator's header must be
    // at least as long.
    EXPECT_TRUE(
        std::equal(header.value.bytes.begin(), header.value.bytes.end(), sim->module(0).header().begin()));
    EXPECT_EQ(open_handles(), 0u);
}

TEST_F(OpsTest, AFailedExchangeIsAnIoErrorWithTheModuleNamed) {
    // The module can still be found and opened here; only the exchanges that read the strings and
    // the header are refused.
    start(R"("faults": {"reject": [{"report": 8}, {"report": 3, "direction": "get"}]})");
    const auto versions = ops::read_versions(*session);
    EXPECT_EQ(versions.outcome.error, ErrorCode::io_error);
    EXPECT_EQ(versions.value.type, "LME");  // the module was found; its strings were not read
    // A failed read leaves the strings at their defaults, even though the type beside them is
    // filled in.
    EXPECT_EQ(versions.value.versions, ops::Versions{});
    // This differs only in letter case from the line printed when no module is found, "Fail to Get
    // Version String.", so the comparison has to stay exact.
    EXPECT_EQ(versions.outcome.lines, Lines{"Fail to get version string.\r\n"});
    ASSERT_TRUE(versions.outcome.module);
    EXPECT_EQ(versions.outcome.module->path, "sim:0");

    const auto header = ops::read_header(*session);
    EXPECT_EQ(header.outcome.error, ErrorCode::io_error);
    EXPECT_EQ(header.outcome.lines, Lines{"Fail to get fw header.\r\n"});
    EXPECT_EQ(open_handles(), 0u);
}

TEST_F(OpsTest, ResetOutcomes) {
    struct Case {
        const char* name;
        std::string keys;
        ErrorCode error;
        const char* line;
        kiv_dev_id module;  // where the module was last seen
        // Empty when the module did not come back: its last identifier is still known, but there
        // is no path to it any more.
        const char* path;
    };
    // The last two cases print the same line, and only the error separates a module that is gone
    // from one that refused the request and is still at sim:0. In "back as another" the identifier
    // changes from 0x3008 to 0x3014 while the path stays the same.
    const Case cases[] = {
        {"back", "", ErrorCode::none, "Touch Stat: Enable\n", {kVendor, 0x3008}, "sim:0"},
        {"back as another",
         R"("faults": {"return_as": {"vendor": ")" + test::hex16(kVendor) + R"(", "product": "0x3014"}})",
         ErrorCode::none,
         "Touch Stat: Enable\n",
         {kVendor, 0x3014},
         "sim:0"},
        {"never back",
         R"("faults": {"never_return_after_reset": true})",
         ErrorCode::module_lost,
         "Fail to reset dev.\n",
         {kVendor, 0x3008},
         ""},
        {"request refused",
         R"("faults": {"reject": [{"report": 10}, {"report": 3}]})",
         ErrorCode::io_error,
         "Fail to reset dev.\n",
         {kVendor, 0x3008},
         "sim:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.keys);
        const ops::Outcome o = ops::reset_module(*session);
        EXPECT_EQ(o.error, c.error) << o.message;
        EXPECT_EQ(o.lines, Lines{c.line});
        ASSERT_TRUE(o.module);
        EXPECT_EQ(o.module->id, c.module);
        EXPECT_EQ(o.module->path, c.path);
        EXPECT_EQ(open_handles(), 0u);
    }
    // Another product is opened directly, or not at all.
    start({}, 0x3001);
    // Without a product argument the reset looks for 0x3008 only, so the attached 0x3001 does not
    // count as a module here.
    const ops::Outcome absent = ops::reset_module(*session);
    EXPECT_EQ(absent.error, ErrorCode::no_module);
    // The expected text has its own "0x", so substr(2) drops the one that hex16 puts in front.
    EXPECT_EQ(absent.lines,
              Lines{"Fail to open the HID device (0x" + test::hex16(kVendor).substr(2) + ":0x3008)\n"});
    EXPECT_TRUE(ops::reset_module(*session, 0x3001).ok());
}

// A stop that ends the reset's wait (an abort) is no lost module; one at the
// safe point lets the wait run on, and what the module does then decides.
TEST_F(OpsTest, AResetStoppedOnRequestSaysSo) {
    struct Case {
        const char* name;
        const char* keys;
        int stops;  // requested after the first pause of the wait
        ErrorCode error;
        const char* says;  // the start of the message
    };
    const Case cases[] = {
        {"aborted", R"("faults": {"never_return_after_reset": true})", 2, ErrorCode::interrupted,
         "The reset was stopped on request while waiting for the module to come back."},
        {"safe point, never back", R"("faults": {"never_return_after_reset": true})", 1,
         ErrorCode::module_lost, "The module did not come back after the reset."},
        {"safe point, back", R"("reset_off_bus_ms": 5000)", 1, ErrorCode::none, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.keys);
        test::HookedClock hooked;
        bool stopped = false;
        hooked.after_sleep = [&] {
            if (std::exchange(stopped, true)) return;
            for (int i = 0; i < c.stops; ++i) platform::request_stop();
        };
        const platform::ScopedClock use_hooked(hooked);
        const ops::Outcome o = ops::reset_module(*session);
        platform::clear_stop();
        EXPECT_EQ(o.error, c.error) << o.message;
        EXPECT_EQ(o.message, c.says);
        EXPECT_EQ(o.lines,
                  Lines{c.error == ErrorCode::none ? "Touch Stat: Enable\n" : "Fail to reset dev.\n"});
    }
}

TEST_F(OpsTest, ModeReadAndSwitchSayWhereTheModuleWasLeft) {
    start(R"("update_mode_id": {"product": "0x3014"})");
    const ops::Outcome to_update = ops::switch_mode(*session, ops::ModeTarget::update);
    ASSERT_TRUE(to_update.ok()) << to_update.message;
    // left_in holds the mode the module ended up in.
    EXPECT_EQ(to_update.left_in, FirmwareMode::update);
    EXPECT_EQ(to_update.lines, Lines{"Switch the kiv to Update mode.\r\n"});
    ASSERT_TRUE(to_update.module);
    EXPECT_EQ(to_update.module->id,
              (kiv_dev_id{kVendor, 0x3014}));  // it came back under its update identifier

    const auto mode = ops::read_mode(*session);
    EXPECT_EQ(mode.value, FirmwareMode::update);
    // The console line says Boot although the value is update. Callers should decide by the value,
    // not by the wording.
    EXPECT_EQ(mode.outcome.lines, Lines{"Fw in Boot mode.\r\n"});

    // A mode the console line calls unknown is still a successful read with a definite value.
    start(R"("mode": "flash_builder")");
    const auto builder = ops::read_mode(*session);
    EXPECT_TRUE(builder.ok());
    EXPECT_EQ(builder.value, FirmwareMode::flash_builder);
    EXPECT_EQ(builder.outcome.lines, Lines{"Fw in unknow mode.\r\n"});

    start(R"("faults": {"never_return_after_reset": true})");
    const ops::Outcome lost = ops::switch_mode(*session, ops::ModeTarget::update);
    EXPECT_EQ(lost.error, ErrorCode::module_lost);
    EXPECT_EQ(lost.lines, Lines{"Fail to switch to Update mode.\r\n"});
    // A module that never returned has no known mode, so left_in stays empty rather than naming
    // the requested one.
    EXPECT_FALSE(lost.left_in);
    EXPECT_EQ(open_handles(), 0u);
}

TEST_F(OpsTest, ModeReadWithoutAModuleShowsTheSessionsLogSoFar) {
    start("none");
    session->log().printf("earlier line\r\n");
    const auto mode = ops::read_mode(*session);
    EXPECT_EQ(mode.outcome.error, ErrorCode::no_module);
    // The outcome's line is the session's whole log up to this point, so the earlier text and the
    // failure arrive as one element, not two.
    EXPECT_EQ(mode.outcome.lines, Lines{"earlier line\r\nDon't find kiv device. @ kiv_chk_dev()\r\n"});
    EXPECT_EQ(log_history(), "");  // the process-wide log saw none of it
}

TEST_F(OpsTest, DiagnosticOutcomes) {
    // The test ran and the module reported 0x1f: the error is test_failed and the value is kept,
    // printed in hex without a prefix as "1f".
    start(R"("i2c_test_result": "0x1f")");
    const auto i2c = ops::test_i2c_path(*session);
    EXPECT_EQ(i2c.outcome.error, ErrorCode::test_failed);
    EXPECT_EQ(i2c.value, std::optional<std::uint8_t>(0x1f));
    EXPECT_EQ(i2c.outcome.lines, Lines{"Fail to test I2C path fail, result=1f."});

    // Here the result could not be fetched, so the error is io_error and there is no value. An
    // empty value means no result, not a good one.
    start(R"("faults": {"reject": [{"report": 7, "direction": "get"}]})");
    const auto not_run = ops::test_i2c_path(*session);
    EXPECT_EQ(not_run.outcome.error, ErrorCode::io_error);
    EXPECT_FALSE(not_run.value);

    // The count starts at one: writes 1 to 3 are recorded, the fourth is refused, and the suspend
    // stops there.
    start(R"("camera_reg_fail_at": 4)", 0x3002);
    const ops::Outcome suspend = ops::suspend_cameras(*session);
    EXPECT_EQ(suspend.error, ErrorCode::io_error);
    EXPECT_EQ(suspend.message, "Camera 1 did not take its register write.");
    EXPECT_EQ(sim->module(0).state().diag.camera_writes.size(), 3u);

    // Camera 1 is the right one, so the left image is complete before the failure.
    start(R"("camera_image": {"bad_checksum": true, "faulty_camera": 1})");
    std::vector<ops::Camera> arrived;
    const auto images = ops::capture_raw_images(
        *session, [&](ops::Camera c, const ops::CameraImage&) { arrived.push_back(c); });
    EXPECT_EQ(images.outcome.error, ErrorCode::io_error);
    EXPECT_EQ(images.outcome.lines, Lines{"Fail to get R-cam raw image.\r\n"});
    EXPECT_TRUE(images.value.left);  // the left image arrived before the right one failed
    EXPECT_FALSE(images.value.right);
    // The callback runs for an image that arrived, not for the one that failed.
    EXPECT_EQ(arrived, std::vector<ops::Camera>{ops::Camera::left});
    EXPECT_EQ(open_handles(), 0u);
}

// A session asked to stop on its own stops; the other sessions and the
// process do not. The signal handlers' request counts for every session.
TEST_F(OpsTest, StopRequestsOfOneSessionAndOfTheProcess) {
    start();
    // Both sessions work on the same simulated module, so the only difference between them is the
    // stop request.
    ops::Session other;
    session->request_stop();
    session->request_stop();  // the second request aborts
    const auto stopped = ops::read_versions(*session);
    EXPECT_EQ(stopped.outcome.error, ErrorCode::interrupted);
    EXPECT_NE(session->log().history().find("Stopped: the work was aborted."), std::string::npos);
    // The abort takes effect before the first report is exchanged, so the module sees nothing of
    // the stopped work.
    EXPECT_TRUE(sim->trace().entries.empty()) << sim->trace().to_text();
    EXPECT_EQ(platform::stop_level(), platform::StopLevel::none);
    EXPECT_TRUE(ops::read_versions(other).ok());

    // The successful read just above left entries in the trace. An unchanged count, not an empty
    // trace, therefore shows that the next read exchanged nothing.
    const std::size_t exchanged = sim->trace().entries.size();
    // Two requests again, now for the whole process; they interrupt the session that was never
    // asked to stop itself. TearDown clears them.
    platform::request_stop();
    platform::request_stop();
    EXPECT_EQ(ops::read_versions(other).outcome.error, ErrorCode::interrupted);
    EXPECT_EQ(sim->trace().entries.size(), exchanged);
}

}  // namespace
}  // namespace kiv
