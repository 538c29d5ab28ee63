// Every kivtool command on a module reached through the kernel's HID stack
// (hidraw), side by side with the same commands on the
// simulated module: the same lines printed, the same files written, and the
// module holding the same afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "full_image_file.hpp"
#include "kivimage/image_builder.hpp"
#include "real_stack_fixture.hpp"

namespace kiv {
namespace {

namespace ib = imagebuild;

// What a command printed, with each folder's own path put as "<dir>".
std::string in_any_folder(std::string text, const test::ScratchDir& dir) {
    const std::string path = dir.path().string();
    // The search resumes where the replacement was put, so each pass takes one occurrence out of
    // the text. Without this step the two outputs would differ wherever a command names a file by
    // its whole path.
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
        text.replace(at, path.size(), "<dir>");
    return text;
}

// The checks compare the two runs with each other rather than with fixed text. Commands build on
// what earlier ones left: the served modules live on between program runs, and the twin's state is
// carried in state.json.
class RealStackCommands : public test::RealStackTest {
protected:
    // Runs `args` on both and expects the same status and lines.
    void same_on_both(const std::string& args) {
        SCOPED_TRACE(args);
        const auto [real, simulated] = on_both(args);
        // Checked apart from the comparison below, since a command failing alike on both would
        // otherwise pass.
        EXPECT_EQ(real.status, 0) << real.out << real.err;
        EXPECT_EQ(real.status, simulated.status);
        // Only standard output has to match; the error output is shown to explain a failure.
        EXPECT_EQ(in_any_folder(real.out, dir), in_any_folder(simulated.out, twin)) << real.err;
    }
    void same_file_on_both(const std::string& name) {
        const std::string real = test::read_text_file(dir.path() / name);
        // Two empty files would compare equal, so the real one must hold something first.
        EXPECT_FALSE(real.empty()) << name;
        // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not its bytes,
        // which may be an image.
        EXPECT_TRUE(real == test::read_text_file(twin.path() / name)) << name << " differs";
    }
    // Gives both runs the same input files. An ASSERT failing inside `make` leaves only that call:
    // the other folder is still made and the test goes on.
    void both_folders(const std::function<void(const test::ScratchDir&)>& make) {
        make(dir);
        make(twin);
    }
};

TEST_F(RealStackCommands, ListShowsTheModuleAtItsPlace) {
    serve(R"({"devices": [{"product": "0x3008"}, {"product": "0x3002", "place": "bench-2"}]})");
    const auto r = kivtool("list");
    ASSERT_EQ(r.status, 0) << r.err;
    // The kernel hands out the node names, so the expected lines take them from the bridge.
    const auto served = modules->served();
    // Must stop the test here, as both entries are indexed below.
    ASSERT_EQ(served.size(), 2u);
    EXPECT_NE(r.out.find("1209:3008  " + served[0].hidraw_node + "  type LME  at sim-1  normal mode"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("1209:3002  " + served[1].hidraw_node + "  type LMB  at bench-2  normal mode"),
              std::string::npos)
        << r.out;
    // A place reaches the module as --device does.
    const auto by_place = kivtool("--device bench-2 version");
    const auto on_sim = kivtool_on_sim("--device bench-2 version");
    EXPECT_EQ(by_place.status, 0) << by_place.err;
    EXPECT_EQ(by_place.out, on_sim.out);
}

TEST_F(RealStackCommands, ReadingSwitchingAndResettingAsOnTheSimulatedModule) {
    serve(R"({"devices": [{"product": "0x3008", "update_mode_id": {"product": "0x3014"}}]})");
    // The order matters: mode and version are asked again while the module is in Update mode, and
    // it is back in Normal mode before the resets and the image read.
    for (const char* args :
         {"version", "header", "mode", "mode update", "mode", "version", "mode normal", "reset",
          "reset --pid 3008", "i2c-test", "suspend", "resume", "raw-image --left l.png --right r.png"})
        same_on_both(args);
    same_file_on_both("l.png");
    same_file_on_both("r.png");
    // Comes last because it stops the bridge, after which no command can reach the served module.
    expect_same_state_as_on_sim();
}

TEST_F(RealStackCommands, CalibrationAndModelConfigurationGetSetDiffAndRestore) {
    serve(R"({"devices": [{"product": "0x3008"}]})");
    same_on_both("cali get");
    same_file_on_both("cali_info.txt");
    // One value changed, as an engineer edits the file.
    both_folders([](const test::ScratchDir& d) {
        std::string text = test::read_text_file(d.path() / "cali_info.txt");
        const auto at = text.find("cam0_exposure_us=");
        ASSERT_NE(at, std::string::npos);
        // Replaces from the key up to the carriage return, keeping the line ending: with the key
        // at 40 and the return at 60, 20 characters go.
        text.replace(at, text.find('\r', at) - at, "cam0_exposure_us=1200");
        d.write("cali_info.txt", text);
    });
    same_on_both("cali diff");
    same_on_both("cali set --backup cali-backup.bin");
    same_file_on_both("cali-backup.bin");
    // Writes back the record saved before the edited one was set, so the raw path is run on a file
    // the tool made itself.
    same_on_both("cali set --raw cali-backup.bin --backup cali-backup-2.bin");
    same_on_both("model-config get");
    same_file_on_both("model_config.ini");
    same_on_both("model-config diff");
    same_on_both("model-config set --backup mc-backup.bin");
    same_on_both("model-config set --raw mc-backup.bin --backup mc-backup-2.bin");
    same_on_both("model-config get --raw mc.bin");
    same_file_on_both("mc.bin");
    expect_same_state_as_on_sim();
}

TEST_F(RealStackCommands, EveryKindOfFirmwareUpdate) {
    serve(R"({"devices": [{"product": "0x3008"}]})");
    both_folders([](const test::ScratchDir& d) {
        test::write_full_image(d, "image.bin", 0x3008, "2.5.0101.3");
        // A version other than the first image's, so the second update shows in the version lines.
        test::write_full_image(d, "image2.bin", 0x3008, "2.5.0102.1");
        std::string error;
        ASSERT_TRUE(ib::write_file(
            (d.path() / "fb.bin").string(),
            ib::build_flash_builder_file(ib::default_flash_builder_file({"1.0", "6.0.0001.1", "6.0.0001.1"})),
            &error))
            << error;
    });
    same_on_both("fw-update normal image.bin");
    same_on_both("version");
    same_on_both("fw-update builder image2.bin --flash-builder fb.bin");
    same_on_both("version");
    expect_same_state_as_on_sim();
}

TEST_F(RealStackCommands, TheLegacyUpdateOfTheOldestModule) {
    // The installed version differs from the image's 1.2.0330.4 only in its last number.
    serve(R"({"devices": [{"product": "0x3001", "versions": {"normal": "1.2.0330.1"}}]})");
    both_folders([](const test::ScratchDir& d) {
        std::string error;
        ASSERT_TRUE(ib::write_file(
            (d.path() / "legacy.bin").string(),
            ib::build_legacy_image(ib::default_legacy_image({"1.0", "1.2.0330.4", "1.0"})), &error))
            << error;
    });
    same_on_both("fw-update normal legacy.bin");
    same_on_both("version");
    expect_same_state_as_on_sim();
}

}  // namespace
}  // namespace kiv
