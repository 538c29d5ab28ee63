// The hidapi backend's logic over a scripted fake of the library: the listing
// and each interface's place, the library that does not start, the errors of
// failed opens and exchanges, a read that comes back short, the identifiers of
// an open device with and without the library's call for them, and what is
// closed when.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "platform/feature_read.hpp"
#include "platform/hidapi_calls.hpp"

namespace kiv {
namespace {

using platform::hidapi::Device;
using platform::hidapi::ListedDevice;

class ScriptedCalls final : public platform::hidapi::HidapiCalls {
public:
    bool starts = true;
    std::vector<ListedDevice> devices;
    std::map<std::string, int> refused;  // path -> the errno of its refused open (0: none set)
    // The identifiers hid_get_device_info gives; none: an older library without it.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> device_info = std::pair{0x1209, 0x3008};
    // What the device does with a feature exchange: the call's result and errno.
    std::function<int(std::uint8_t*, std::size_t, int&)> device = [](std::uint8_t*, std::size_t len, int&) {
        return static_cast<int>(len);
    };
    // "init", "exit", "open PATH", "close PATH": kept by the test, as the backend owns the fake.
    std::vector<std::string>* calls = nullptr;

    bool init() override {
        note("init");
        return starts;
    }
    void exit() override { note("exit"); }
    std::vector<ListedDevice> enumerate() override { return devices; }
    Device open_path(const std::string& path, int& error) override {
        note("open " + path);
        if (auto it = refused.find(path); it != refused.end()) {
            error = it->second;
            return platform::hidapi::kNoDevice;
        }
        paths_[next_] = path;
        return next_++;
    }
    bool device_ids(Device, std::uint16_t& vendor_id, std::uint16_t& product_id) override {
        if (!device_info) return false;
        vendor_id = device_info->first;
        product_id = device_info->second;
        return true;
    }
    int send_feature_report(Device, const std::uint8_t* data, std::size_t len, int& error) override {
        std::vector<std::uint8_t> copy(data, data + len);
        return device(copy.data(), len, error);
    }
    int get_feature_report(Device, std::uint8_t* data, std::size_t len, int& error) override {
        return device(data, len, error);
    }
    void close(Device device) override {
        note("close " + paths_.at(device));
        paths_.erase(device);
    }

private:
    void note(const std::string& call) {
        if (calls) calls->push_back(call);
    }

    Device next_ = 0x1000;
    std::map<Device, std::string> paths_;
};

class HidapiBackendTest : public ::testing::Test {
protected:
    platform::HidBackend& backend() {
        if (!backend_) backend_ = platform::hidapi::make_backend(std::move(owned_));
        return *backend_;
    }
    platform::hid_handle open_module() {
        fake.devices = {{"1-1.2:1.0", 0x1209, 0x3008, {}}};
        const platform::hid_handle h = backend().open("1-1.2:1.0");
        EXPECT_NE(h, platform::kInvalidHandle) << backend().last_error().text;
        return h;
    }
    static void expect_error(const platform::HidError& e, int code) {
        EXPECT_EQ(e.code, code);
        EXPECT_EQ(e.text, platform::system_error(code).text);
        EXPECT_EQ(e.not_connected, code == ENODEV);
    }

    std::vector<std::string> calls;
    std::unique_ptr<ScriptedCalls> owned_ = [this] {
        auto fake = std::make_unique<ScriptedCalls>();
        fake->calls = &calls;
        return fake;
    }();
    ScriptedCalls& fake = *owned_;
    std::unique_ptr<platform::HidBackend> backend_;
};

TEST_F(HidapiBackendTest, TheListingGivesEachInterfaceItsPlaceAndAnEmptyOneIsNoFailure) {
    // The last one's place was read with its identifiers (hidraw's listing):
    // it stands, whatever its path would say.
    fake.devices = {{"1-1.2:1.0", 0x1209, 0x3008, {}},
                    {"3-4:1.1", 0x093a, 0x8002, {}},
                    {"", 0x1209, 0x3001, {}},
                    {"1-1.5:1.0", 0x1209, 0x3002, "st-7"}};
    std::vector<platform::HidInterface> listed;
    ASSERT_TRUE(backend().enumerate(listed));
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[3].place, "st-7");
    EXPECT_EQ(listed[0].path, "1-1.2:1.0");
    EXPECT_EQ(listed[0].place, "1-1.2");
    EXPECT_EQ(listed[0].vendor_id, 0x1209);
    EXPECT_EQ(listed[0].product_id, 0x3008);
    EXPECT_TRUE(listed[0].active());
    EXPECT_EQ(listed[1].place, "3-4");
    EXPECT_EQ(listed[1].product_id, 0x8002);
    EXPECT_EQ(listed[2].place, "");  // no path, no place
    // Nothing there: an empty list, not a failure, and nothing left of the last one.
    fake.devices.clear();
    EXPECT_TRUE(backend().enumerate(listed));
    EXPECT_TRUE(listed.empty());
}

TEST_F(HidapiBackendTest, ALibraryThatDidNotStartListsNothingAndIsNotEndedAtTheClose) {
    fake.starts = false;
    fake.devices = {{"1-1.2:1.0", 0x1209, 0x3008, {}}};
    std::vector<platform::HidInterface> listed{{"stale", 1, 2, 1, "1-1"}};
    EXPECT_FALSE(backend().enumerate(listed));
    EXPECT_TRUE(listed.empty());
    expect_error(backend().last_error(), ENOSYS);
    backend_.reset();
    EXPECT_EQ(calls, std::vector<std::string>{"init"});
}

TEST_F(HidapiBackendTest, FailedOpensAndExchangesKeepTheSystemsErrorAndAShortReadFails) {
    struct Case {
        const char* what;
        bool open;  // a refused open; else a get (or, with `set`, a set) on an open module
        bool set;
        int returned;  // the exchange's result (72 asked)
        int error;     // errno as the call left it
        int code;      // the error reported; 0: success
    };
    const Case cases[] = {
        {"open: the device is gone", true, false, 0, ENODEV, ENODEV},
        {"open: opened elsewhere", true, false, 0, EBUSY, EBUSY},
        {"open: no errno", true, false, 0, 0, EACCES},
        {"set: unplugged", false, true, -1, ENODEV, ENODEV},
        {"set: refused", false, true, -1, EPIPE, EPIPE},
        {"set: no errno", false, true, -1, 0, EIO},
        {"set: done", false, true, 72, 0, 0},
        {"get: vanished mid-request", false, false, -1, EIO, EIO},
        {"get: unplugged", false, false, -1, ENODEV, ENODEV},
        {"get: the whole report", false, false, 72, 0, 0},
        {"get: short", false, false, 71, 0, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned = std::make_unique<ScriptedCalls>();
        ScriptedCalls& script = *owned;
        auto b = platform::hidapi::make_backend(std::move(owned));
        script.devices = {{"1-1.2:1.0", 0x1209, 0x3008, {}}};
        if (c.open) {
            script.refused["1-1.2:1.0"] = c.error;
            EXPECT_EQ(b->open("1-1.2:1.0"), platform::kInvalidHandle);
            expect_error(b->last_error(), c.code);
            continue;
        }
        const platform::hid_handle h = b->open("1-1.2:1.0");
        ASSERT_NE(h, platform::kInvalidHandle);
        script.device = [&](std::uint8_t* data, std::size_t, int& error) {
            if (!c.set) std::memset(data + 1, 0x5A, 71);
            error = c.error;
            return c.returned;
        };
        std::uint8_t report[72] = {3};
        const bool ok =
            c.set ? b->set_feature(h, report, sizeof report) : b->get_feature(h, report, sizeof report);
        EXPECT_EQ(ok, c.code == 0);
        if (c.code == 0) continue;
        if (c.returned >= 0) {
            EXPECT_EQ(b->last_error().code, EIO);
            EXPECT_EQ(b->last_error().text, platform::feature_read_error(c.returned, 0, 72)->text);
            EXPECT_FALSE(b->last_error().not_connected);
        } else {
            expect_error(b->last_error(), c.code);
        }
    }
}

TEST_F(HidapiBackendTest, AHandleItDoesNotKnowIsABadFileForEveryCall) {
    const platform::hid_handle h = open_module();
    backend().close(h);
    std::uint8_t report[64] = {10};
    std::uint16_t vid = 0, pid = 0;
    EXPECT_FALSE(backend().get_attributes(h, vid, pid));
    expect_error(backend().last_error(), EBADF);
    EXPECT_FALSE(backend().set_feature(h, report, sizeof report));
    expect_error(backend().last_error(), EBADF);
    EXPECT_FALSE(backend().get_feature(h + 1, report, sizeof report));
    expect_error(backend().last_error(), EBADF);
    EXPECT_EQ(backend().path_of(h), "");
    backend().close(h);  // again: nothing happens
    EXPECT_EQ(calls, (std::vector<std::string>{"init", "open 1-1.2:1.0", "close 1-1.2:1.0"}));
}

TEST_F(HidapiBackendTest, TheIdentifiersOfAnOpenDeviceComeFromTheLibraryElseFromTheListingOfItsPath) {
    const platform::hid_handle h = open_module();
    EXPECT_EQ(backend().path_of(h), "1-1.2:1.0");
    std::uint16_t vid = 0, pid = 0;
    fake.device_info = std::pair{0x1209, 0x3014};  // what the device says now
    ASSERT_TRUE(backend().get_attributes(h, vid, pid));
    EXPECT_EQ(pid, 0x3014);
    // An older library: the listing of the path the handle was opened on.
    fake.device_info.reset();
    fake.devices = {{"1-1.1:1.0", 0x1209, 0x3001, {}}, {"1-1.2:1.0", 0x093a, 0x8002, {}}};
    ASSERT_TRUE(backend().get_attributes(h, vid, pid));
    EXPECT_EQ(vid, 0x093a);
    EXPECT_EQ(pid, 0x8002);
    // The path is no longer listed: the device is gone.
    fake.devices = {{"1-1.1:1.0", 0x1209, 0x3001, {}}};
    vid = pid = 7;
    EXPECT_FALSE(backend().get_attributes(h, vid, pid));
    expect_error(backend().last_error(), ENODEV);
    EXPECT_EQ(vid, 7);
}

TEST_F(HidapiBackendTest, TheBackendClosesWhatIsStillOpenThenEndsTheLibrary) {
    fake.devices = {{"1-1.1:1.0", 0x1209, 0x3001, {}}, {"1-1.2:1.0", 0x1209, 0x3008, {}}};
    const platform::hid_handle first = backend().open("1-1.1:1.0");
    const platform::hid_handle second = backend().open("1-1.2:1.0");
    ASSERT_NE(first, platform::kInvalidHandle);
    ASSERT_NE(second, platform::kInvalidHandle);
    ASSERT_NE(second, first);
    backend().close(first);
    backend_.reset();
    EXPECT_EQ(calls, (std::vector<std::string>{"init", "open 1-1.1:1.0", "open 1-1.2:1.0", "close 1-1.1:1.0",
                                               "close 1-1.2:1.0", "exit"}));
}

}  // namespace
}  // namespace kiv
