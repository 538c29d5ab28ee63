// kivtool fw-update, the built program on the simulated module with a state
// file, as an engineer without hardware runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "kivimage/image_builder.hpp"
#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

namespace ib = imagebuild;

class FwUpdateKivtoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        if (!test::program_built("kivtool")) GTEST_SKIP() << "kivtool not built";
        write("image.bin", image());
    }
    void write(const std::string& name, const ib::Bytes& bytes) {
        std::string error;
        ASSERT_TRUE(ib::write_file(dir.path() / name, bytes, &error)) << error;
    }
    static ib::Bytes image() {
        ib::Bytes out;
        std::string error;
        EXPECT_TRUE(ib::build_full_image(
            ib::default_full_image({}, {"1.0.0000.1", "2.5.0101.3", "2.3.1311.2"}), &out, &error));
        return out;
    }
    // A copy of kivtool in its own directory, so a flash builder file can sit beside it.
    std::string own_kivtool() {
        const auto bin = dir.path() / "bin";
        std::filesystem::create_directories(bin);
#if defined(_WIN32)
        std::filesystem::copy_file(std::filesystem::path(KIV_BIN_DIR) / "kivtool.exe", bin / "kivtool.exe",
                                   std::filesystem::copy_options::overwrite_existing);
        // The whole path: the scratch folder may be on another drive than the build.
        return (bin / "kivtool").string();
#else
        std::filesystem::copy_file(std::filesystem::path(KIV_BIN_DIR) / "kivtool", bin / "kivtool",
                                   std::filesystem::copy_options::overwrite_existing);
        return std::filesystem::relative(bin / "kivtool", KIV_BIN_DIR).string();
#endif
    }

    test::ScratchDir dir{std::string("fwupdate-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(FwUpdateKivtoolTest, NormalUpdateThenVersionShowsTheImagesNormalCode) {
    auto r = test::run_program(dir, "kivtool", "--sim-state state.json fw-update normal image.bin", 60);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Update kiv firmware done.\n"), std::string::npos) << r.out;
    // stderr is a file here: one plain line per step, not a redrawn bar.
    EXPECT_NE(r.err.find("Writing the normal code\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[100%] Done\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos);

    auto v = test::run_program(dir, "kivtool", "--sim-state state.json version");
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_NE(v.out.find("normal: 2.5.0101.3\n"), std::string::npos) << v.out;
}

TEST_F(FwUpdateKivtoolTest, BuilderUpdateTakesTheFlashBuilderBesideTheProgram) {
    const std::string kivtool = own_kivtool();
    auto missing = test::run_program(dir, kivtool, "--sim-state state.json fw-update builder image.bin", 60);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("Fail to update kiv firmware.\n"), std::string::npos) << missing.out;
    EXPECT_NE(missing.err.find("Fail to open the file [" +
                               (dir.path() / "bin" / "kiv_flashbuilder_r6.bin").string()),
              std::string::npos)
        << missing.err;
    EXPECT_NE(missing.err.find("kivimage flash-builder"), std::string::npos) << missing.err;

    write("bin/kiv_flashbuilder_r6.bin",
          ib::build_flash_builder_file(ib::default_flash_builder_file({"1.0", "6.0.0001.1", "6.0.0001.1"})));
    auto r = test::run_program(dir, kivtool, "--sim-state state.json fw-update builder image.bin", 60);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Update kiv firmware done.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Writing the flash layout: Boot Loader\n"), std::string::npos) << r.err;

    auto v = test::run_program(dir, kivtool, "--sim-state state.json version");
    EXPECT_NE(v.out.find("normal: 2.5.0101.3\n"), std::string::npos) << v.out;
}

TEST_F(FwUpdateKivtoolTest, SpoiledImageFailsBeforeTheModuleIsTouched) {
    ib::Bytes bytes = image();
    bytes[88 + 0x10] ^= 1;  // a normal code byte
    write("image.bin", bytes);
    auto r = test::run_program(dir, "kivtool", "--sim-state state.json fw-update normal image.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Fail to update kiv firmware.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("] Failed\n"), std::string::npos) << r.err;
    // One line names the failed check; the loader's dump of the headers only with -v.
    const std::string check = "kivtool: Fail to check the normal code CRC: 0x";
    EXPECT_NE(r.err.find(check), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Fail to check the normal code CRC"),
              r.err.rfind("Fail to check the normal code CRC"))
        << r.err;
    EXPECT_EQ(r.err.find("==============HDR"), std::string::npos) << r.err;
    auto verbose = test::run_program(dir, "kivtool", "-v --sim-state state.json fw-update normal image.bin");
    EXPECT_EQ(verbose.status, 1);
    EXPECT_NE(verbose.err.find("==============HDR"), std::string::npos) << verbose.err;
}

// What --json says of an update comes from its outcome: the versions it
// found and wrote, and why a refused image was refused.
TEST_F(FwUpdateKivtoolTest, JsonNamesTheVersionsAndWhyAnImageWasRefused) {
    auto done =
        test::run_program(dir, "kivtool", "--json --sim-state state.json fw-update normal image.bin", 60);
    ASSERT_EQ(done.status, 0) << done.err;
    const auto d = nlohmann::json::parse(done.out, nullptr, false);
    EXPECT_EQ(d["versions"]["before"]["normal"], "2.3.1204.1");
    EXPECT_EQ(d["versions"]["after"]["normal"], "2.5.0101.3");
    EXPECT_EQ(d["versions"]["after"]["update"], "2.3.1204.1");
    EXPECT_FALSE(d.contains("error"));

    ib::Bytes other;
    std::string error;
    ASSERT_TRUE(ib::build_full_image(
        ib::default_full_image({.pid = 0x3002}, {"1.0.0000.1", "2.6.0101.3", "2.3.1311.2"}), &other, &error));
    write("other.bin", other);
    auto refused =
        test::run_program(dir, "kivtool", "--json --sim-state state.json fw-update normal other.bin");
    EXPECT_EQ(refused.status, 1);
    const auto r = nlohmann::json::parse(refused.out, nullptr, false);
    EXPECT_EQ(r["error"]["code"], "image_for_other_module");
    EXPECT_EQ(r["outcome"], "Fail to update kiv firmware.");
    EXPECT_NE(r["error"]["message"].get<std::string>().find(" is for the module "), std::string::npos)
        << refused.out;
    // The module was not touched: nothing to say about where it was left.
    EXPECT_FALSE(r.contains("left_in"));
    EXPECT_EQ(refused.err.find("What the program logged"), std::string::npos) << refused.err;
}

// Normal code of 0x40000 bytes placed at 0x40000: before it was refused, the
// update overwrote the module's boot loader, update code and records and said "done".
TEST_F(FwUpdateKivtoolTest, AnImageWhoseCodeCannotFitIsRefusedBeforeTheModuleIsTouched) {
    ib::FullImage parts = ib::default_full_image({}, {"1.0.0000.1", "2.5.0101.3", "2.3.1311.2"}, 0x40000);
    parts.normal_code.address = 0x40000;
    ib::Bytes bytes;
    std::string error;
    ASSERT_TRUE(ib::build_full_image(parts, &bytes, &error)) << error;
    write("big.bin", bytes);
    const std::string refusal =
        "The normal code region at flash address 0x00040000 (0x00040000 bytes) lies in the flash layout "
        "window at "
        "0x00020000; the normal code belongs below it";

    auto info = test::run_program(dir, "kivtool", "image-info big.bin");
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.err.find(refusal), std::string::npos) << info.err;

    ASSERT_EQ(test::run_program(dir, "kivtool", "--sim-state state.json cali get --raw before.bin").status,
              0);
    auto r = test::run_program(dir, "kivtool", "--sim-state state.json fw-update normal big.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Fail to update kiv firmware.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
    // The module still holds its calibration.
    auto after = test::run_program(dir, "kivtool", "--sim-state state.json cali get --raw after.bin");
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(test::read_text_file(dir.path() / "before.bin"),
              test::read_text_file(dir.path() / "after.bin"));
}

}  // namespace
}  // namespace kiv
