// Recordings made on the real stack (`kivtool --record`): a firmware update
// and a calibration Set, each replayed at once. The stage keeps them in
// KIV_RECORDING_DIR when it is set; the copies under tests/data/real-stack/
// are replayed by the normal suite (kivtool_real_stack_replay_test.cpp), as
// device emulations made on hardware are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "full_image_file.hpp"
#include "real_stack_fixture.hpp"

namespace kiv {
namespace {

class RealStackRecording : public test::RealStackTest {
protected:
    void keep(const std::string& name) {
        const char* into = std::getenv("KIV_RECORDING_DIR");
        if (!into || !*into) return;
        std::filesystem::create_directories(into);
        std::filesystem::copy_file(dir.path() / name, std::filesystem::path(into) / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

TEST_F(RealStackRecording, AnUpdateAndACalibrationSetRecordedAndReplayed) {
    serve(R"({"devices": [{"product": "0x3008"}]})");
    test::write_full_image(dir, "image.bin", 0x3008, "2.5.0101.3");
    const auto update = kivtool("--record fw-update-normal.jsonl fw-update normal image.bin");
    ASSERT_EQ(update.status, 0) << update.err;
    ASSERT_EQ(kivtool("cali get").status, 0);
    // The file as Get wrote it, one exposure changed (the Set then writes the record).
    std::string file = test::read_text_file(dir.path() / "cali_info.txt");
    const auto at = file.find("cam0_exposure_us=");
    ASSERT_NE(at, std::string::npos);
    file.replace(at, file.find('\r', at) - at, "cam0_exposure_us=1200");
    dir.write("cali_info.txt", file);
    const auto set = kivtool("--record cali-set.jsonl cali set --backup backup.bin");
    ASSERT_EQ(set.status, 0) << set.err;
    modules->stop();

    const auto update_again = kivtool("--replay fw-update-normal.jsonl fw-update normal image.bin");
    EXPECT_EQ(update_again.status, 0) << update_again.err;
    EXPECT_EQ(update_again.out, update.out);
    const auto set_again = kivtool("--replay cali-set.jsonl cali set --backup backup-2.bin");
    EXPECT_EQ(set_again.status, 0) << set_again.err;
    EXPECT_EQ(test::read_text_file(dir.path() / "backup-2.bin"),
              test::read_text_file(dir.path() / "backup.bin"));
    for (const char* name : {"fw-update-normal.jsonl", "cali-set.jsonl", "cali_info.txt"}) keep(name);
}

}  // namespace
}  // namespace kiv
