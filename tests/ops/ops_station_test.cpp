// A station through each system HID backend's logic: four modules of one
// product, each at its own place, each worked on at once by a session of its
// own on a thread of its own (a reset, mode switches both ways, version reads,
// a firmware update), over a fake of the system's calls answered by the
// simulated bus. The fake catches two calls meeting that the backend must make
// one at a time: all of hidapi's, and on Windows all but the feature exchanges.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "call_overlap.hpp"
#include "fw_update_fixture.hpp"
#include "ops/firmware_update.hpp"
#include "ops/mode.hpp"
#include "ops/reset.hpp"
#include "ops/session.hpp"
#include "ops/versions.hpp"
#include "platform/hidapi_calls.hpp"
#include "platform/windows_hid_calls.hpp"
#include "sim_hidapi_calls.hpp"
#include "sim_windows_hid_calls.hpp"

namespace kiv {
namespace {

constexpr std::size_t kModules = 4;

// Four modules of one product, relisted after a reset under the lowest free
// path number as hidraw numbers them (so one may get another's old path):
// only their places tell them apart.
constexpr const char* kStation = R"({"reuse_free_paths": true, "devices": [
    {"product": "0x3008", "place": "1-1"}, {"product": "0x3008", "place": "1-2"},
    {"product": "0x3008", "place": "1-3"}, {"product": "0x3008", "place": "1-4"}]})";

// A system backend's logic over a fake of its calls answered by `sim`; `overlap`
// is set to the fake's record of calls that met.
struct SystemBackend {
    const char* name;
    std::function<std::unique_ptr<platform::HidBackend>(platform::HidBackend& sim,
                                                        const test::CallOverlap*& overlap)>
        make;
};

const SystemBackend kBackends[] = {
    {"hidapi",
     [](platform::HidBackend& sim, const test::CallOverlap*& overlap) {
         auto calls = std::make_unique<test::SimHidapiCalls>(sim);
         overlap = &calls->overlap;
         return platform::hidapi::make_backend(std::move(calls));
     }},
    {"windows",
     [](platform::HidBackend& sim, const test::CallOverlap*& overlap) {
         auto calls = std::make_unique<test::SimWindowsHidCalls>(sim);
         overlap = &calls->overlap;
         return platform::winhid::make_backend(std::move(calls));
     }},
};

// What one module's thread did.
struct Work {
    std::vector<std::pair<std::string, ops::Outcome>> steps;
    std::vector<std::string> versions;  // the normal code version, read before and after the update
};

class StationTest : public test::FwUpdateTest {
protected:
    // The work of one module's session, each step's outcome noted.
    static void work_on(ops::Session& session, const std::filesystem::path& image, Work& work) {
        const auto step = [&](const char* name, ops::Outcome o) {
            work.steps.emplace_back(name, std::move(o));
        };
        const auto versions = [&] {
            auto read = ops::read_versions(session);
            work.versions.push_back(read.value.versions.normal);
            step("versions", std::move(read.outcome));
        };
        step("reset", ops::reset_module(session, 0x3008));
        step("update mode", ops::switch_mode(session, ops::ModeTarget::update));
        versions();
        step("normal mode", ops::switch_mode(session, ops::ModeTarget::normal));
        step("firmware update", ops::update_firmware(session, ops::UpdateKind::normal_code, image));
        versions();
    }
};

TEST_F(StationTest, EveryModuleIsWorkedOnAtOnceAndTheSystemsCallsComeOneAtATime) {
    for (const SystemBackend& b : kBackends) {
        SCOPED_TRACE(b.name);
        start_bus(kStation, 0, 0x3008);
        const test::CallOverlap* overlap = nullptr;
        auto backend = b.make(sim->backend(), overlap);
        platform::ScopedHidBackend use_system(*backend);
        std::string error;
        const auto image = dir.path() / "image.bin";
        ASSERT_TRUE(test::ib::write_file(image.string(), file_bytes(parts("2.5.0101.3")), &error)) << error;

        // One session per module, each choosing its module's interface as the backend lists it.
        std::vector<platform::HidInterface> listed;
        ASSERT_TRUE(platform::hid_backend().enumerate(listed));
        ASSERT_EQ(listed.size(), kModules);
        std::vector<std::unique_ptr<ops::Session>> sessions;
        for (std::size_t i = 0; i < kModules; ++i) {
            EXPECT_EQ(listed[i].place, "1-" + std::to_string(i + 1));
            sessions.push_back(std::make_unique<ops::Session>());
            sessions.back()->choose_device(listed[i].path);
        }

        // Every thread starts its work together. (Not std::latch: its wait can
        // miss the wake-up in the Windows build's C++ library.)
        std::promise<void> start;
        const std::shared_future<void> go = start.get_future().share();
        std::vector<Work> work(kModules);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < kModules; ++i)
            threads.emplace_back([&, i] {
                go.wait();
                work_on(*sessions[i], image, work[i]);
            });
        start.set_value();
        for (auto& t : threads) t.join();

        EXPECT_EQ(overlap->overlaps(), 0) << overlap->first();
        for (std::size_t i = 0; i < kModules; ++i) {
            SCOPED_TRACE("module " + std::to_string(i));
            ASSERT_EQ(work[i].steps.size(), 6u);
            for (const auto& [name, o] : work[i].steps) EXPECT_TRUE(o.ok()) << name << ": " << o.message;
            EXPECT_EQ(work[i].versions, (std::vector<std::string>{"2.3.1204.1", "2.5.0101.3"}));
            subject_ = i;
            EXPECT_EQ(state().mode, sim::FwMode::normal);
            EXPECT_EQ(module_version(1), "2.5.0101.3");
            EXPECT_TRUE(state().code_verified);
        }
        // Each module went off the bus five times: its reset, its two mode
        // switches and its update's two. A session that took another's module
        // would leave one module short and another over.
        std::vector<std::size_t> resets(kModules, 0);
        for (const auto& e : sim->trace().of_kind(sim::TraceKind::off_bus))
            if (e.module < kModules) ++resets[e.module];
        EXPECT_EQ(resets, std::vector<std::size_t>(kModules, 5));
        EXPECT_EQ(sim->open_handles(), 0u);
    }
}

}  // namespace
}  // namespace kiv
