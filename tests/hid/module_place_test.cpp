// Where a module sits on the bus: read from the system's device tree, given by
// the simulator, and what finds a module again after a reset.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hid/device_choice.hpp"
#include "log/log.hpp"
#include "ops/reset.hpp"
#include "ops/session.hpp"
#include "ops/versions.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "platform/hid_place.hpp"
#include "sim/simulator.hpp"
#include "sim/trace.hpp"

namespace kiv {
namespace {

TEST(UsbPlace, FoundInTheSysfsPathOfAHidrawNode) {
    const struct {
        const char* sysfs;
        const char* place;
    } cases[] = {
        {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2/1-1.2:1.0/0003:1209:3008.0004", "1-1.2"},
        {"/sys/devices/pci0000:00/0000:00:14.0/usb3/3-4/3-4:1.1/0003:1209:3008.0011", "3-4"},
        {"/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1.4/2-1.4.3/2-1.4.3:1.0/0003:1209:3001.0002",
         "2-1.4.3"},
        // Not on USB (I2C, Bluetooth), or nothing that names a port.
        {"/sys/devices/platform/i2c_designware.0/i2c-1/i2c-ELAN0001:00/0018:04F3:3052.0001", ""},
        {"/sys/devices/virtual/misc/uhid/0003:1209:3008.0005", ""},
        {"usb1/1-/1-.2/-1/1-1..2/a-1", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::usb_port_in_sysfs_path(c.sysfs), c.place) << c.sysfs;
}

TEST(UsbPlace, ADeviceWithoutAUsbPortHasItsPhys) {
    const struct {
        const char* sysfs;
        const char* uevent;
        const char* place;
    } cases[] = {
        // A module made through /dev/uhid: no port in the path, its phys in HID_PHYS.
        {"/sys/devices/virtual/misc/uhid/0003:1209:3008.0005",
         "DRIVER=hid-generic\nHID_ID=0003:00001209:00003008\nHID_PHYS=sim-2\nHID_UNIQ=sim-2\n", "sim-2"},
        // A USB device's port path comes first, whatever its HID_PHYS says.
        {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2/1-1.2:1.0/0003:1209:3008.0004",
         "HID_PHYS=usb-0000:00:14.0-1.2/input0\n", "1-1.2"},
        // Neither: no place.
        {"/sys/devices/virtual/misc/uhid/0003:1209:3008.0006", "HID_NAME=x\nHID_PHYS=\n", ""},
        {"/sys/devices/virtual/misc/uhid/0003:1209:3008.0007", "", ""},
        // Only the key at the start of a line counts.
        {"/sys/devices/virtual/misc/uhid/0003:1209:3008.0008", "XHID_PHYS=a\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::hid_place_of_device(c.sysfs, c.uevent), c.place) << c.sysfs << " " << c.uevent;
}

TEST(UsbPlace, OfAHidapiPath) {
    // hidapi over libusb: the ports before the colon; an unknown scheme has none.
    EXPECT_EQ(platform::hid_place_of_path("1-1.2:1.0"), "1-1.2");
    EXPECT_EQ(platform::hid_place_of_path("DevSrvsID:4294969525"), "");
    EXPECT_EQ(platform::hid_place_of_path("/dev/hidraw../../etc"), "");
    EXPECT_EQ(platform::hid_place_of_path(""), "");
}

std::vector<platform::HidInterface> listing(
    std::initializer_list<std::pair<const char*, const char*>> path_and_place) {
    std::vector<platform::HidInterface> out;
    for (const auto& [path, place] : path_and_place) {
        platform::HidInterface itf;
        itf.path = path;
        itf.place = place;
        out.push_back(itf);
    }
    return out;
}

TEST(FindListedDevice, ByPathFirstThenByPlace) {
    const auto interfaces = listing({{"/dev/hidraw3", "1-1.2"}, {"/dev/hidraw4", "1-1.3"}, {"1-1.3", ""}});
    const struct {
        const char* device;
        const char* path;  // null: none
    } cases[] = {
        {"/dev/hidraw4", "/dev/hidraw4"},
        {"1-1.2", "/dev/hidraw3"},
        {"1-1.3", "1-1.3"},  // a path that reads like a place is the path
        {"1-1.9", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const platform::HidInterface* found = find_listed_device(interfaces, c.device);
        if (!c.path) {
            EXPECT_EQ(found, nullptr) << c.device;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.device;
        EXPECT_EQ(found->path, c.path) << c.device;
    }
}

// Two modules of one product; the system lists a module that came back
// under a new path, and only the place says which one it is.
class DeviceChoiceByPlace : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        sim_ = sim::Simulator::from_json(R"({"new_path_on_return": true, "devices": [
            {"product": "0x3008", "place": "1-1.2"}, {"product": "0x3008", "place": "1-1.3"}]})",
                                         &error);
        ASSERT_TRUE(sim_) << error;
    }
    platform::VirtualClock clock_;
    platform::ScopedClock use_clock_{clock_};
    std::unique_ptr<sim::Simulator> sim_;
};

TEST_F(DeviceChoiceByPlace, TakesOnlyTheInterfaceAtTheChosenPlace) {
    platform::ScopedHidBackend use(sim_->backend());
    DeviceChoice second;
    second.choose("sim:1");
    EXPECT_EQ(second.place(), "1-1.3");
    // Both came back, in the other order, under paths never listed before.
    const auto after = listing({{"sim:2", "1-1.3"}, {"sim:3", "1-1.2"}});
    EXPECT_FALSE(second.allows(after, "sim:3"));
    EXPECT_TRUE(second.allows(after, "sim:2"));
    // While the chosen path is listed, nothing else is taken.
    const auto before = listing({{"sim:0", "1-1.2"}, {"sim:1", "1-1.3"}, {"sim:2", "1-1.3"}});
    EXPECT_FALSE(second.allows(before, "sim:2"));
    // Where the places cannot be read, the interfaces listed at the choice are still never taken.
    const auto unknown = listing({{"sim:0", ""}, {"sim:2", ""}});
    EXPECT_FALSE(second.allows(unknown, "sim:0"));
    EXPECT_TRUE(second.allows(unknown, "sim:2"));
}

// Virtual time shared by a fixed number of threads: it moves only when all of
// them sleep (or have left), to the earliest wake-up among them. So the
// threads' work overlaps in time as it would on real time, however the host
// schedules them, and no one sleeps for real.
class LockstepClock final : public platform::Clock {
public:
    explicit LockstepClock(int threads) : running_(threads) {}
    std::uint64_t now_ms() const override {
        std::lock_guard lock(lock_);
        return now_;
    }
    void sleep_ms(std::uint32_t ms) override {
        std::unique_lock lock(lock_);
        const std::uint64_t wake = now_ + ms;
        wake_ups_.insert(wake);
        --running_;
        move_on();
        woken_.wait(lock, [&] { return now_ >= wake; });
    }
    // The calling thread's work is done.
    void leave() {
        std::lock_guard lock(lock_);
        --running_;
        move_on();
    }

private:
    void move_on() {
        if (running_ > 0 || wake_ups_.empty()) return;
        now_ = *wake_ups_.begin();
        while (!wake_ups_.empty() && *wake_ups_.begin() <= now_) {
            wake_ups_.erase(wake_ups_.begin());
            ++running_;
        }
        woken_.notify_all();
    }

    mutable std::mutex lock_;
    std::condition_variable woken_;
    std::multiset<std::uint64_t> wake_ups_;
    std::uint64_t now_ = 0;
    int running_;
};

// Two modules of one product reset at the same time from two sessions on two
// threads: each is found again at its own place, under a path neither had,
// or (as hidraw numbers a device made anew) under the other one's old path.
class TwoModulesResetAtOnce : public DeviceChoiceByPlace,
                              public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(PathsOnReturn, TwoModulesResetAtOnce,
                         ::testing::Values("new_path_on_return", "reuse_free_paths"));

TEST_P(TwoModulesResetAtOnce, EachFoundAtItsPlace) {
    log_reset();
    std::string error;
    const bool new_paths = std::string(GetParam()) == "new_path_on_return";
    // Told apart by their normal code's version only. The first takes longer to
    // come back, so that the second is listed anew while the first is awaited.
    sim_ = sim::Simulator::from_json(std::string(R"({")") + GetParam() + R"(": true, "devices": [
        {"product": "0x3008", "versions": {"normal": "2.3.1204.1"}, "reset_off_bus_ms": 2500},
        {"product": "0x3008", "versions": {"normal": "2.5.0101.3"}}]})",
                                     &error);
    ASSERT_TRUE(sim_) << error;
    platform::ScopedHidBackend use(sim_->backend());
    LockstepClock lockstep(2);
    platform::ScopedClock use_lockstep(lockstep);

    constexpr int kRounds = 3;
    ops::Session sessions[2];
    sessions[0].choose_device("sim:0");
    sessions[1].choose_device("sim:1");
    struct Seen {
        std::vector<ops::Outcome> resets;
        std::vector<std::string> versions;
    } seen[2];
    std::promise<void> start;
    const std::shared_future<void> go = start.get_future().share();
    std::vector<std::thread> threads;
    for (int k = 0; k < 2; ++k)
        threads.emplace_back([&, k] {
            go.wait();
            for (int i = 0; i < kRounds; ++i) {
                seen[k].resets.push_back(ops::reset_module(sessions[k], 0x3008));
                seen[k].versions.push_back(ops::read_versions(sessions[k]).value.versions.normal);
            }
            lockstep.leave();
        });
    start.set_value();
    for (auto& t : threads) t.join();

    const char* places[] = {"sim-1", "sim-2"};
    const char* normal[] = {"2.3.1204.1", "2.5.0101.3"};
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(seen[k].resets.size(), static_cast<std::size_t>(kRounds));
        for (int i = 0; i < kRounds; ++i) {
            const ops::Outcome& o = seen[k].resets[i];
            ASSERT_TRUE(o.ok()) << k << "/" << i << ": " << o.message;
            EXPECT_EQ(seen[k].versions[i], normal[k]) << k << "/" << i;
        }
        // Found again under a new path each time, at its own place.
        std::vector<platform::HidInterface> now;
        ASSERT_TRUE(sim_->backend().enumerate(now));
        EXPECT_EQ(place_in(now, sessions[k].chosen_device()), places[k]);
        if (new_paths) {
            EXPECT_NE(sessions[k].chosen_device(), k == 0 ? "sim:0" : "sim:1");
        }
    }
    // Each module was reset by its own session only: as often as that one asked.
    std::size_t resets[2] = {0, 0};
    for (const auto& e : sim_->trace().entries)
        if (e.kind == sim::TraceKind::reset_requested) resets[e.module] += 1;
    EXPECT_EQ(resets[0], static_cast<std::size_t>(kRounds));
    EXPECT_EQ(resets[1], static_cast<std::size_t>(kRounds));
    EXPECT_EQ(sim_->open_handles(), 0u);
    log_reset();
}

TEST(SimPlaces, ListedWithEveryInterfaceAndCheckedInTheScenario) {
    std::string error;
    auto sim = sim::Simulator::from_json(R"({"devices": [
        {"product": "0x3008"}, {"type": "foreign", "vendor": "0x046d", "product": "0xc52b", "place": "3-2"},
        {"product": "0x3001", "place": "1-1.4"}]})",
                                         &error);
    ASSERT_TRUE(sim) << error;
    std::vector<platform::HidInterface> listed;
    ASSERT_TRUE(sim->backend().enumerate(listed));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].place, "sim-1");
    EXPECT_EQ(listed[1].place, "3-2");
    EXPECT_EQ(listed[2].place, "1-1.4");

    const struct {
        const char* json;
        const char* error;
    } bad[] = {
        {R"({"devices": [{"product": "0x3008"}, {"product": "0x3008", "place": "sim-1"}]})",
         "devices[1].place: \"sim-1\" is the place of devices[0] too"},
        {R"({"devices": [{"product": "0x3008", "place": ""}]})", "devices[0].place: empty"},
        {R"({"devices": [{"product": "0x3008", "place": 12}]})", "devices[0].place"},
    };
    for (const auto& c : bad) {
        error.clear();
        EXPECT_FALSE(sim::Simulator::from_json(c.json, &error)) << c.json;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kiv
