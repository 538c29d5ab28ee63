// Recordings made through a real kernel's HID stack (hidapi over hidraw, the
// simulated module behind /dev/uhid; tests/kernel_hid/real_stack_recording_test.cpp
// makes them in the real-stack stage), replayed by the program as it is now:
// a firmware update and a calibration Set must still make every call they made
// there, byte for byte, and end as they ended. A change that alters what goes
// to a module shows here first; the recordings are then made again
// (docs/real-hid-stack.md says how).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "full_image_file.hpp"
#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

const std::filesystem::path kRecordings =
    std::filesystem::path(KIV_SOURCE_DIR) / "tests" / "data" / "real-stack";

class KivtoolRealStackReplay : public ::testing::Test {
protected:
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        if (!test::program_built("kivtool")) GTEST_SKIP() << "kivtool not built";
        for (const char* name : {"fw-update-normal.jsonl", "cali-set.jsonl", "cali_info.txt"})
            std::filesystem::copy_file(kRecordings / name, dir.path() / name);
    }
    test::ScratchDir dir{std::string("kivtool-real-replay-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(KivtoolRealStackReplay, TheRecordedFirmwareUpdate) {
    test::write_full_image(dir, "image.bin", 0x3008, "2.5.0101.3");
    const auto r =
        test::run_program(dir, "kivtool", "--replay fw-update-normal.jsonl fw-update normal image.bin", 60);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Update kiv firmware done.\n");
}

TEST_F(KivtoolRealStackReplay, TheRecordedCalibrationSet) {
    const auto r =
        test::run_program(dir, "kivtool", "--replay cali-set.jsonl cali set --backup backup.bin", 60);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("Set Calibration Done.\n", 0), 0u) << r.out;
    // The record the module held before the Set, as the recording answered it.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "backup.bin"), 8192u);
}

// A program that sends other bytes than it sent then is stopped at that call.
TEST_F(KivtoolRealStackReplay, AnotherFileIsCaughtAtItsFirstDifferentWrite) {
    std::string file = test::read_text_file(dir.path() / "cali_info.txt");
    const auto at = file.find("cam0_exposure_us=1200");
    ASSERT_NE(at, std::string::npos);
    file.replace(at, 21, "cam0_exposure_us=1300");
    dir.write("cali_info.txt", file);
    const auto r =
        test::run_program(dir, "kivtool", "--replay cali-set.jsonl cali set --backup backup.bin", 60);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("kivtool: the replay differs from the recording at call "), std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace kiv
