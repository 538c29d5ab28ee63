#pragma once
// The firmware update end to end on one simulated module and virtual time:
// images made from their parts (kivimage's builder), the whole log, the
// module's state afterwards and the order of what it went through.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/bytes.hpp"
#include "fwupdate/default_model_cfg_file.hpp"
#include "fwupdate/image_file.hpp"
#include "fwupdate/image_source.hpp"
#include "hid/transport.hpp"
#include "image_test_support.hpp"
#include "kivimage/image_builder.hpp"
#include "kivlib/version_str.hpp"
#include "kivtool_program_run.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "platform/program_dir.hpp"
#include "sim/module.hpp"
#include "sim/simulator.hpp"
#include "sim/trace.hpp"

namespace kiv::test {

namespace ib = imagebuild;

// Scenario keys of the firmware generations, one per update method.
inline constexpr const char* kMethod0Keys = R"("versions": {"normal": "2.0.0801.1", "update": "2.0.0801.1"})";
inline constexpr const char* kMethod1Keys = R"("versions": {"normal": "2.3.1123.1", "update": "2.3.1123.1"})";
inline constexpr const char* kMethod2Keys = R"("versions": {"normal": "2.2.1103.1", "update": "2.1.0925.1"})";
inline constexpr const char* kMethod3Keys = R"("versions": {"normal": "2.3.1204.1", "update": "2.3.1204.1"})";
inline constexpr const char* kMethod4Keys = R"("mode": "flash_builder")";

class FwUpdateTest : public ::testing::Test {
protected:
    void TearDown() override {
        kiv_close_dev(handle);
        platform::set_program_dir({});
    }

    // One module (product `product`, extra scenario keys), opened (unless
    // `open` is false) as the update's caller opens it; trace and log start empty.
    void start(const std::string& keys = {}, std::uint16_t product = 0x3008, bool open = true) {
        char head[64];
        std::snprintf(head, sizeof head, R"({"devices": [{"product": "0x%04x")", product);
        const std::string json = head + (keys.empty() ? std::string() : ", " + keys) + "}]}";
        start_bus(json, 0, product, open);
    }

    // A whole bus from JSON; the module at `subject` (product `product`) is the
    // one updated, and the one module() and the helpers below look at.
    void start_bus(const std::string& json, std::size_t subject, std::uint16_t product, bool open = false) {
        kiv_close_dev(handle);
        handle = kInvalidHandle;
        use_backend.reset();
        sim.reset();
        std::string error;
        sim = sim::Simulator::from_json(json, &error);
        ASSERT_TRUE(sim) << error << "\n" << json;
        use_backend = std::make_unique<platform::ScopedHidBackend>(sim->backend());
        subject_ = subject;
        vid = kModuleVendorId;
        pid = product;
        if (open) {
            handle = kiv_open_dev(vid, pid);
            ASSERT_NE(handle, kInvalidHandle);
        }
        sim->clear_trace();
        log.clear();
    }

    // A full image for the module's identifiers with normal code version `normal`.
    static ib::FullImage parts(const std::string& normal = "2.5.0101.3", std::size_t code_size = 0x1000) {
        return ib::default_full_image({.pid = 0x3008}, {"1.0.0000.9", normal, "2.3.1311.2"}, code_size);
    }
    static ib::Bytes file_bytes(const ib::FullImage& p) {
        ib::Bytes out;
        std::string error;
        EXPECT_TRUE(ib::build_full_image(p, &out, &error)) << error;
        return out;
    }
    // The image loaded and verified as the update receives it.
    std::unique_ptr<fw_image> load(const ib::FullImage& p) {
        const ib::Bytes bytes = file_bytes(p);
        MemoryImageSource source(bytes);
        auto image = std::make_unique<fw_image>();
        EXPECT_TRUE(load_fw_image_without_module(source, image.get())) << log.text();
        log.clear();
        return image;
    }
    // The flash builder file beside the "program" (a scratch directory).
    void put_flash_builder(const ib::Bytes& bytes) {
        platform::set_program_dir(dir.path());
        std::string error;
        ASSERT_TRUE(ib::write_file((dir.path() / "kiv_flashbuilder_r6.bin").string(), bytes, &error))
            << error;
    }
    static ib::FlashBuilderFile builder_parts(std::size_t code_size = 0x1000) {
        return ib::default_flash_builder_file({"1.0.0000.1", "6.0.0001.1", "6.0.0001.1"}, code_size);
    }

    sim::SimModule& module() { return sim->module(subject_); }
    const sim::ModuleState& state() { return module().state(); }

    // The normal code the module would verify now: its header's descriptor over its flash.
    ib::Bytes installed_code() {
        const auto& s = state();
        const std::uint32_t at = codec::get_u32le(s.device_info, 20);
        const std::uint32_t len = codec::get_u32le(s.device_info, 24);
        if (at + std::uint64_t{len} > s.flash.size()) return {};
        return ib::Bytes(s.flash.begin() + at, s.flash.begin() + at + len);
    }
    ib::Bytes flash_at(std::uint32_t address, std::size_t len) {
        return ib::Bytes(state().flash.begin() + address, state().flash.begin() + address + len);
    }
    // String `which` (0 boot, 1 normal, 2 update) of the module's version-string
    // record, read in the form its record version word names.
    std::string module_version(int which) {
        const auto& area = state().device_info;
        const std::size_t rec = 0x4000;
        std::string out;
        if (codec::get_u16le(area, rec + 2) == 0x100) {
            for (std::size_t i = 0; i < 60 && area[rec + 4 + 60 * which + i]; ++i)
                out += static_cast<char>(area[rec + 4 + 60 * which + i]);
        } else {
            for (std::size_t i = 0; i < 60; ++i) {
                const std::uint16_t c = codec::get_u16le(area, rec + 4 + 120 * which + 2 * i);
                if (!c) break;
                out += static_cast<char>(c);
            }
        }
        return out;
    }

    // Module ends running the new code, verified, with the patched version.
    void expect_installed(const fw_image& image, const std::string& normal_version) {
        EXPECT_EQ(state().mode, sim::FwMode::normal);
        EXPECT_TRUE(state().code_verified);
        EXPECT_TRUE(installed_code() == image.normal_code) << "the installed code is not the image's";
        EXPECT_EQ(module_version(1), normal_version);
    }

    // What the module went through, one letter per step and repeats merged:
    // I device information written, R reset (off the bus), C code written,
    // V code verification asked, K layout CRC check asked, L layout written,
    // k layout CRC result read, H hand-over to the update code asked.
    std::string shape() {
        std::string out;
        for (const auto& e : sim->trace().entries) {
            char c = 0;
            if (e.kind == sim::TraceKind::off_bus) c = 'R';
            if (e.is_report() && e.ok) {
                const bool set = e.kind == sim::TraceKind::set_feature;
                const std::uint8_t id = e.report_id();
                if (set && id == 11) c = 'I';
                if (set && id == 4) c = 'C';
                if (set && id == 3 && (e.bytes[1] & 0x04)) c = 'V';
                if (set && id == 32) c = 'L';
                if (set && id == 33) c = e.bytes[2] == 1 ? 'K' : 'H';
                if (!set && id == 33) c = 'k';
            }
            if (c && (out.empty() || out.back() != c)) out += c;
        }
        return out;
    }
    std::size_t reports() {
        std::size_t n = 0;
        for (const auto& e : sim->trace().entries) n += e.is_report();
        return n;
    }

    // Each text appears in the log after the one before it.
    void expect_in_order(const std::vector<std::string>& texts) {
        std::size_t at = 0;
        for (const auto& t : texts) {
            const std::size_t found = log.text().find(t, at);
            ASSERT_NE(found, std::string::npos) << "missing, or out of order: \"" << t << "\"\n"
                                                << log.text();
            at = found + t.size();
        }
    }
    bool logged(const std::string& text) { return log.text().find(text) != std::string::npos; }

    // The update runs on the simulated module: the built-in placeholder tables may stand in.
    struct PlaceholderTablesAllowed {
        PlaceholderTablesAllowed() { allow_placeholder_model_cfg_tables(true); }
        ~PlaceholderTablesAllowed() { allow_placeholder_model_cfg_tables(false); }
    } placeholder_tables_allowed;
    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    LogCapture log;
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    kiv_handle handle = kInvalidHandle;
    std::uint16_t vid = kModuleVendorId;
    std::uint16_t pid = 0x3008;
    std::size_t subject_ = 0;
    ScratchDir dir{std::string("fwupdate-") +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

}  // namespace kiv::test
