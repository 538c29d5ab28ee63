/*
 * Compares the firmware-header and device-control calls byte by byte with what a fake module sees.
 * A call under test builds a report; the fake keeps the written ones in fake.sent, and the
 * fake.exchange hook can fill in an answer or return an error code. The test then looks at the raw
 * bytes, the decoded outputs and the log text. Reads do not show up in fake.sent, so a test that
 * cares about them copies the buffer inside the hook.
 */
#include "kivlib/device_control.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fake_module_fixture.hpp"
#include "log/log.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Request bits 1 to 4 move up one place into bits 2 to 5 of the byte, and bit 0 has no place
// there: 31 shifted is 0x3E, which comes out as 0x3C.
TEST(FwFlags, RequestFlagsSetTheirBits) {
    struct Case {
        std::uint32_t request;
        std::uint8_t bits;
    };
    for (auto c : {Case{0, 0x00}, Case{1, 0x00}, Case{2, 0x04}, Case{4, 0x08}, Case{8, 0x10}, Case{16, 0x20},
                   Case{24, 0x30}, Case{31, 0x3C}})
        EXPECT_EQ(fw_request_bits(c.request), c.bits) << "request " << c.request;
}

// Bits 0, 2, 4 and 5 of the byte become 1, 2, 4 and 8, and the rest are dropped. 0x35 has exactly
// those four set and gives 15, while 0x0A has two of the ignored bits and gives 0.
TEST(FwFlags, StatusBitsReadAsTheirFlags) {
    struct Case {
        std::uint8_t bits;
        std::uint32_t status;
    };
    for (auto c : {Case{0x35, 15}, Case{0x0A, 0}, Case{0x01, 1}, Case{0x04, 2}, Case{0x10, 4}, Case{0x20, 8},
                   Case{0xFF, 15}})
        EXPECT_EQ(fw_status_flags(c.bits), c.status) << "byte 1 = " << int(c.bits);
}

using DeviceControlTest = test::FakeModuleTest;

TEST_F(DeviceControlTest, HeaderWriteReport) {
    kiv_fw_hdr hdr;
    for (std::size_t i = 0; i < kFwHdrSize; ++i) hdr.bytes[i] = static_cast<std::uint8_t>(i + 1);
    ASSERT_TRUE(kiv_set_fw_hdr(handle, &hdr, 24));
    ASSERT_EQ(fake.sent.size(), 1u);
    Bytes expected(72, 0);
    expected[0] = 3;
    expected[1] = 0x30;
    for (std::size_t i = 0; i < kFwHdrSize; ++i) expected[4 + i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(fake.sent[0], expected);
}

TEST_F(DeviceControlTest, HeaderReadDecodesHeaderAndStatus) {
    Bytes asked;
    fake.exchange = [&](bool set, std::uint8_t* d, std::size_t len) {
        EXPECT_FALSE(set);
        asked.assign(d, d + len);
        d[1] = 0x35;
        d[2] = 0xEE;  // ignored when read
        // The bytes carry their own position plus 0x80, so header byte 0 must come from report
        // byte 4 (0x84) and header byte 67 from report byte 71.
        for (std::size_t i = 4; i < len; ++i) d[i] = static_cast<std::uint8_t>(0x80 + i);
        return 0;
    };
    kiv_fw_hdr hdr;
    std::uint32_t status = 99;
    ASSERT_TRUE(kiv_get_fw_hdr(handle, &hdr, &status));
    Bytes request(72, 0);
    request[0] = 3;
    EXPECT_EQ(asked, request);
    EXPECT_EQ(status, 15u);
    EXPECT_EQ(hdr.bytes[0], 0x84);
    EXPECT_EQ(hdr.bytes[67], 0x80 + 71);
}

TEST_F(DeviceControlTest, DeviceControlReports) {
    std::vector<Bytes> gets;
    fake.exchange = [&](bool set, std::uint8_t* d, std::size_t len) {
        if (!set) {
            gets.emplace_back(d, d + len);
            d[8] = 0x58;
            d[4] = 0x77;  // the parameter field is not part of the answer
        }
        return 0;
    };
    // The slot is an input as well: 2 goes out in byte 4 as the parameter, and the answer from
    // byte 8 then replaces it.
    std::uint32_t value = 2;
    ASSERT_TRUE(kiv_get_dev_ver(handle, &value));
    std::uint32_t mode = 0;
    ASSERT_TRUE(kiv_get_fw_mode(handle, &mode));
    EXPECT_EQ(value, 0x58u);
    EXPECT_EQ(mode, 0x58u);

    Bytes ver(64, 0), fwmode(64, 0), get(64, 0);
    ver[0] = fwmode[0] = get[0] = 10;
    ver[4] = 2;
    ver[10] = 0x01;
    ver[11] = 0x40;     // 0x40010000
    fwmode[11] = 0x05;  // 0x05000000
    ASSERT_EQ(fake.sent.size(), 2u);
    EXPECT_EQ(fake.sent[0], ver);
    EXPECT_EQ(fake.sent[1], fwmode);
    EXPECT_EQ(gets, (std::vector<Bytes>{get, get}));
}

TEST_F(DeviceControlTest, FailuresNameTheirFunctions) {
    struct Case {
        const char* what;
        std::function<bool(kiv_handle)> call;
        const char* logged;
    };
    const Case cases[] = {
        {"kiv_get_fw_mode",
         [](kiv_handle h) {
             std::uint32_t mode = 0x1234;
             const bool ok = kiv_get_fw_mode(h, &mode);
             EXPECT_EQ(mode, 0x1234u);  // left as it was
             return ok;
         },
         "HidD_SetFeature() Error:[32]Broken pipe\r\n"
         "Fail to set dev ctrl cmd\n @ kiv_set_dev_ctrl()\r\n @ kiv_get_fw_mode()\r\n"},
        {"kiv_get_dev_ctrl",
         [](kiv_handle h) {
             std::uint32_t answer = 0;
             return kiv_get_dev_ctrl(h, &answer);
         },
         "HidD_GetFeature() Error:[32]Broken pipe\r\nFail to get dev ctrl cmd\n @ kiv_get_dev_ctrl()\r\n"},
        {"kiv_get_fw_hdr", [](kiv_handle h) { return kiv_get_fw_hdr(h, nullptr, nullptr); },
         "HidD_GetFeature() Error:[32]Broken pipe\r\n @ kiv_get_fw_hdr()\r\n"},
    };
    fail_every_exchange();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The history grows across calls, so it is emptied to let the exact comparison below see
        // one case.
        log_clear();
        EXPECT_FALSE(c.call(handle));
        EXPECT_EQ(log_history(), c.logged);
    }
}

TEST_F(DeviceControlTest, GetDeviceControlWithoutSlotTouchesNothing) {
    log_clear();
    // A null slot is refused before anything is written or logged, whereas kiv_get_fw_hdr above
    // still makes its exchange with null slots.
    EXPECT_FALSE(kiv_get_dev_ctrl(handle, nullptr));
    EXPECT_TRUE(fake.sent.empty());
    EXPECT_EQ(log_history(), "");
}

}  // namespace
}  // namespace kiv
