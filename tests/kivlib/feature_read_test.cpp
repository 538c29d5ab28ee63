// A feature read that delivers fewer bytes than asked is a failed exchange:
// the system backend's classification of a read, and the same through the
// simulated module up to the device library.
#include "platform/feature_read.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "kivlib/device_control.hpp"
#include "kivlib_sim_fixture.hpp"

namespace kiv {
namespace {

TEST(WindowsHidError, DeviceGoneCodesAreNotConnectedAndTheSystemTextIsKept) {
#if !defined(_WIN32)
    GTEST_SKIP() << "the Windows HID backend's error codes";
#else
    struct Case {
        unsigned long code;
        bool not_connected;
    };
    const Case cases[] = {
        {1167, true},  // the device is not connected
        {433, true},   // no such device
        {31, false},   // a device attached to the system is not functioning
        {5, false},    // access denied
        {87, false},   // the parameter is incorrect
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const platform::HidError e = platform::windows_hid_error(c.code);
        EXPECT_EQ(e.code, static_cast<std::int32_t>(c.code));
        EXPECT_EQ(e.not_connected, c.not_connected);
        EXPECT_FALSE(e.text.empty());
    }
    EXPECT_TRUE(platform::windows_hid_error(5).text.ends_with("\r\n")) << platform::windows_hid_error(5).text;
#endif
}

TEST(FeatureReadError, OnlyTheWholeReportIsASuccess) {
    struct Case {
        const char* name;
        long returned;
        int err;
        int code;  // 0: success
        const char* text;
        bool not_connected;
    };
    const Case cases[] = {
        {"whole report", 72, 0, 0, "", false},
        {"short read", 10, 0, EIO, "Input/output error (short read: 10 of 72 bytes)\r\n", false},
        {"nothing read", 0, 0, EIO, "Input/output error (short read: 0 of 72 bytes)\r\n", false},
        {"one byte short", 71, 0, EIO, "Input/output error (short read: 71 of 72 bytes)\r\n", false},
        {"unplugged", -1, ENODEV, ENODEV, "No such device\r\n", true},
        {"refused", -1, EPIPE, EPIPE, "Broken pipe\r\n", false},
        {"failed without a code", -1, 0, EIO, "Input/output error\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = platform::feature_read_error(c.returned, c.err, 72);
        if (c.code == 0) {
            EXPECT_FALSE(error.has_value());
            continue;
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->text, c.text);
        EXPECT_EQ(error->not_connected, c.not_connected);
    }
}

class ShortReadTest : public test::SimModuleTest {};

TEST_F(ShortReadTest, IsAFailedExchangeLoggedOnceAndNotRetried) {
    start(R"("faults": {"short_read_at": {"report": 3, "count": 1, "length": 10}})");
    if (HasFatalFailure()) return;
    kiv_fw_hdr hdr;
    hdr.bytes.fill(0x5A);
    std::uint32_t status = 0x77;
    EXPECT_FALSE(kiv_get_fw_hdr(handle, &hdr, &status));
    EXPECT_EQ(log_history(),
              "HidD_GetFeature() Error:[5]Input/output error (short read: 10 of 72 bytes)\r\n @ "
              "kiv_get_fw_hdr()\r\n");
    EXPECT_EQ(trace().reports(kReportFwHdr).size(), 1u);
    // Nothing of the short answer is taken for the module's header.
    EXPECT_TRUE(std::all_of(hdr.bytes.begin(), hdr.bytes.end(), [](std::uint8_t b) { return b == 0x5A; }));
    EXPECT_EQ(status, 0x77u);
    EXPECT_TRUE(kiv_get_fw_hdr(handle, &hdr, &status)) << "the next read is whole again";
}

}  // namespace
}  // namespace kiv
