/*
 * Pins down the reports behind register writes and module test commands, using a fake module. A
 * register write is a single 12-byte report; a test command is a write followed by a read under
 * the same identifier, so it can fail in two places. Both calls log the failed exchange first and
 * then their own name.
 */
#include "kivlib/diag.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fake_module_fixture.hpp"
#include "log/log.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

class DiagTest : public test::FakeModuleTest {
protected:
    DiagTest() : FakeModuleTest(0x3002) {}
};

// The first four bytes are one little-endian word: identifier 5, bit 8 set, the camera in bits 9
// and 10, the selector from bit 11 up. Camera 1 with selector 1 gives 0x100 + 0x200 + 0x800 + 5 =
// 0xB05, hence 05 0B. Camera 4 and selector 0x200000 lie just past their fields and are cut to 0.
TEST_F(DiagTest, RegisterWriteReport) {
    struct Case {
        std::uint32_t camera, selector, reg, value;
        Bytes report;
    };
    for (const auto& c : {
             Case{0, 1, 15, 28, {0x05, 0x09, 0x00, 0x00, 15, 0, 0, 0, 28, 0, 0, 0}},
             Case{1, 1, 15, 61, {0x05, 0x0B, 0x00, 0x00, 15, 0, 0, 0, 61, 0, 0, 0}},
             Case{2, 1, 15, 31, {0x05, 0x0D, 0x00, 0x00, 15, 0, 0, 0, 31, 0, 0, 0}},
             Case{3,
                  0x1FFFFF,
                  0x12345678,
                  0xA1B2C3D4,
                  {0x05, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}},
             Case{4, 0x200000, 0, 0, {0x05, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},  // out-of-range
                                                                                         // fields masked
         }) {
        fake.sent.clear();
        ASSERT_TRUE(kiv_set_reg(handle, c.camera, c.selector, c.reg, c.value));
        ASSERT_EQ(fake.sent.size(), 1u);
        EXPECT_EQ(fake.sent[0], c.report) << "camera " << c.camera;
    }
}

TEST_F(DiagTest, RegisterWriteFailureNamesItself) {
    fail_every_exchange();
    EXPECT_FALSE(kiv_set_reg(handle, 1, 1, 15, 61));
    EXPECT_EQ(log_history(), "HidD_SetFeature() Error:[32]Broken pipe\r\n @ kiv_set_reg()\r\n");
}

TEST_F(DiagTest, TestCommandSendsItemAndReadsResult) {
    Bytes fetched_request;
    fake.exchange = [&](bool set, std::uint8_t* d, std::size_t len) {
        if (!set) {
            fetched_request.assign(d, d + len);
            // The result is taken from byte 1; the different value in byte 2 would expose a read
            // from the wrong place.
            d[1] = 0x1F;
            d[2] = 0x77;
        }
        return 0;
    };
    std::uint8_t result = 0;
    ASSERT_TRUE(kiv_mt_cmd(handle, i2c_test::item, i2c_test::parameter, &result));
    EXPECT_EQ(result, 0x1F);
    Bytes expected(16, 0);
    expected[0] = 7;
    expected[1] = 2;
    expected[2] = 1;
    ASSERT_EQ(fake.sent.size(), 1u);
    EXPECT_EQ(fake.sent[0], expected);
    EXPECT_EQ(fetched_request.at(0), 7);
}

TEST_F(DiagTest, TestCommandFailsOnEitherExchange) {
    for (bool fail_set : {true, false}) {
        log_reset();
        // With fail_set false the write succeeds and the read after it fails, and the caller's
        // result must keep its 0x55 in both cases.
        fake.exchange = [&](bool set, std::uint8_t*, std::size_t) { return set == fail_set ? 32 : 0; };
        std::uint8_t result = 0x55;
        EXPECT_FALSE(kiv_mt_cmd(handle, 2, 1, &result));
        EXPECT_EQ(result, 0x55);
        EXPECT_EQ(log_history(), std::string("HidD_") + (fail_set ? "Set" : "Get") +
                                     "Feature() Error:[32]Broken pipe\r\n @ kiv_mt_cmd()\r\n");
    }
}

}  // namespace
}  // namespace kiv
