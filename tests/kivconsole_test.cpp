// kivconsole end to end: the unattended start-up on the simulated module,
// without a display.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "hid/transport.hpp"
#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

class KivconsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::program_built("kivconsole")) GTEST_SKIP() << "kivconsole not built (KIV_BUILD_GUI=OFF)";
    }
    // The directory takes its name from the running test, so the files one test writes do not mix
    // with another's.
    test::ScratchDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    // The trailing space lets the program's command follow directly; Qt's offscreen platform needs
    // no display.
    const std::string offscreen = "QT_QPA_PLATFORM=offscreen ";
};

TEST_F(KivconsoleTest, UnattendedResetSucceedsAndTheProgramEnds) {
    auto r = test::run_program(dir, "kivconsole", "--sim", 30, offscreen);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with("Touch Stat: Enable\n")) << r.out;
    EXPECT_NE(r.out.find("Wait the device reset."), std::string::npos) << r.out;
}

TEST_F(KivconsoleTest, WithoutAModuleTheProgramLingersUntilStoppedAndThenSavesTheState) {
    dir.write("none.json", R"({"devices": []})");
    char line[64];
    // The identifier comes from kModuleVendorId as four lower-case hexadecimal digits, so the
    // expected line follows the constant. The comparison below is exact: any further output fails
    // the test.
    std::snprintf(line, sizeof line, "Fail to open the HID device (0x%04x:0x3008)\n", kModuleVendorId);
    auto r = test::run_until_output(dir, "kivconsole", "--sim=none.json --sim-state state.json",
                                    "Fail to open", 30, offscreen);
    // Any status but 124 counts as the program having ended on its own.
    EXPECT_EQ(r.status, 124) << "the program ended by itself\n" << r.out << r.err;
    EXPECT_EQ(r.out, line);
    // Stopped from outside (SIGTERM), it still ends like a closed window.
    EXPECT_NE(test::read_text_file(dir.path() / "state.json").find("devices"), std::string::npos);
}

}  // namespace
}  // namespace kiv
