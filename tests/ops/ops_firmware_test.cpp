// The firmware update and the image inspection as operations, on the
// simulator: a refused image costs no exchange with the module, one update
// opens the module once and reads the image once, and the outcome says why
// it failed, what the module holds and where it was left.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fw_update_fixture.hpp"
#include "fwupdate/update_progress.hpp"
#include "ops/firmware_image.hpp"
#include "ops/firmware_update.hpp"
#include "ops/session.hpp"
#include "platform/path_text.hpp"
#include "platform/stop_request.hpp"

namespace kiv {
namespace {

using ops::ErrorCode;
using ops::FirmwareMode;
using ops::UpdateKind;
using Lines = std::vector<std::string>;

// Console lines as the operation hands them over, line ending included; the tests compare them
// exactly.
constexpr const char* kDone = "Update kiv firmware done.\r\n";
constexpr const char* kFailed = "Fail to update kiv firmware.\r\n";

// The simulator's backend with every successful open counted.
class CountingBackend final : public platform::HidBackend {
public:
    // Keeps a reference, so the wrapped backend must outlive this object. OpsFirmwareTest resets
    // its wrapper before the simulator is replaced or torn down.
    explicit CountingBackend(platform::HidBackend& inner) : inner_(inner) {}
    bool enumerate(std::vector<platform::HidInterface>& out) override { return inner_.enumerate(out); }
    platform::hid_handle open(const std::string& path) override {
        const platform::hid_handle h = inner_.open(path);
        // A failed attempt isn't counted, so retries while the module is off the bus don't disturb
        // the expected number.
        if (h != platform::kInvalidHandle) ++opens;
        return h;
    }
    bool get_attributes(platform::hid_handle h, std::uint16_t& vendor, std::uint16_t& product) override {
        return inner_.get_attributes(h, vendor, product);
    }
    bool set_feature(platform::hid_handle h, const std::uint8_t* data, std::size_t len) override {
        return inner_.set_feature(h, data, len);
    }
    bool get_feature(platform::hid_handle h, std::uint8_t* data, std::size_t len) override {
        return inner_.get_feature(h, data, len);
    }
    void close(platform::hid_handle h) override { inner_.close(h); }
    platform::HidError last_error() const override { return inner_.last_error(); }
    std::string path_of(platform::hid_handle h) const override { return inner_.path_of(h); }

    int opens = 0;

private:
    platform::HidBackend& inner_;
};

// Puts a counting backend between the operations and the simulator. The tests then judge an update
// from three sides: the outcome it returns, the reports and opens it cost, and the state the
// module ended in.
class OpsFirmwareTest : public test::FwUpdateTest {
protected:
    void TearDown() override {
        // A stop request would otherwise outlast the test and end the next operation. The resets
        // then run from the outside in: first the installed override, then the counter it refers
        // to, and last the simulator in the base class.
        platform::clear_stop();
        use_counting.reset();
        counting.reset();
        FwUpdateTest::TearDown();
    }
    // The bus with one module (as start()), nothing open, every open counted.
    void start_counted(const std::string& keys = {}) {
        // The previous round's override and counter refer to the old simulator, so both must go
        // before start() makes another.
        use_counting.reset();
        counting.reset();
        start(keys, 0x3008, false);
        // The counter must exist before it is installed, and it begins at zero for each start.
        counting.emplace(sim->backend());
        use_counting.emplace(*counting);
    }
    // A failed write is recorded as a test failure, but the path is still returned and the test
    // goes on.
    std::filesystem::path write_image(const test::ib::Bytes& bytes, const std::string& name = "image.bin") {
        std::string error;
        EXPECT_TRUE(test::ib::write_file(dir.path() / name, bytes, &error)) << error;
        return dir.path() / name;
    }
    // How often the text appears in the whole log.
    std::size_t times_logged(const std::string& text) {
        std::size_t n = 0;
        // The search resumes one character behind the last hit, so overlapping occurrences count
        // too; the header line searched for here can't overlap itself across its text.
        for (std::size_t at = log.text().find(text); at != std::string::npos;
             at = log.text().find(text, at + 1))
            ++n;
        return n;
    }
    // Counts how often the module left the bus, which an update causes by resetting it.
    std::size_t off_bus() { return sim->trace().of_kind(sim::TraceKind::off_bus).size(); }

    // Members are destroyed in reverse order: the override, then the counter it points at, then
    // the session.
    ops::Session session;
    std::optional<CountingBackend> counting;
    std::optional<platform::ScopedHidBackend> use_counting;
};

// Corrupt, cut short, made for another product, or placed where no module's
// flash can take it: the module is opened to learn its identifiers, and is
// never sent a report.
TEST_F(OpsFirmwareTest, ARefusedImageCostsNoExchangeAndNamesTheFailedCheckOnce) {
    struct Case {
        const char* name;
        test::ib::Bytes bytes;
        ErrorCode error;
        std::string message;  // exact, or its start when `prefix`
        bool prefix = false;
    };
    // Two copies of a good image are damaged in different ways, so each fails at one known check.
    test::ib::Bytes corrupt = file_bytes(parts());
    // Flipping one bit leaves the size and the headers intact, so the file parses and the refusal
    // must come from the checksum.
    corrupt[88 + 0x10] ^= 1;  // a normal code byte
    test::ib::Bytes cut = file_bytes(parts());
    // 80 bytes end before the normal code, and the reader gives up at the extra header.
    cut.resize(80);
    auto other = parts();
    // The record carries product 0x3009 while the simulated module is 0x3008. The file is
    // otherwise well formed, so this gets its own error code instead of image_invalid.
    other.model_config.bytes = test::ib::model_cfg_record(0x102, kModuleVendorId, 0x3009, 0x1000);
    auto unknown_record = parts();
    // The identifiers match the module here, leaving the record version 0x113 as the reason for
    // the refusal.
    unknown_record.model_config.bytes = test::ib::model_cfg_record(0x113, kModuleVendorId, 0x3008, 0x1000);
    // The normal code is 0x40000 bytes long and placed at 0x40000, above the window at 0x20000
    // that it has to stay below.
    auto misplaced = test::ib::default_full_image({}, {"1.0.0000.1", "2.5.0101.3", "2.3.1311.2"}, 0x40000);
    misplaced.normal_code.address = 0x40000;
    char other_ids[96];
    std::snprintf(other_ids, sizeof other_ids, " is for the module %04x:3009, but this module is %04x:3008.",
                  kModuleVendorId, kModuleVendorId);

    const Case cases[] = {
        {"corrupt", corrupt, ErrorCode::image_invalid, "Fail to check the normal code CRC: 0x", true},
        {"cut", cut, ErrorCode::image_invalid, "Fail to read the extra header."},
        {"other", file_bytes(other), ErrorCode::image_for_other_module, other_ids},
        {"record", file_bytes(unknown_record), ErrorCode::image_invalid,
         "Failed to check model_cfg version from file"},
        {"misplaced", file_bytes(misplaced), ErrorCode::image_invalid,
         "The normal code region at flash address 0x00040000 (0x00040000 bytes) lies in the flash layout "
         "window "
         "at 0x00020000; the normal code belongs below it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new module and a new counter for each case, so the expected single open isn't a
        // running total.
        start_counted();
        const auto path = write_image(c.bytes, std::string(c.name) + ".bin");
        const ops::Outcome o = ops::update_firmware(session, UpdateKind::normal_code, path);
        EXPECT_EQ(o.error, c.error);
        // This sentence begins with the image's path, which isn't known until the file has been
        // written, so the table holds just its end.
        const std::string expected = c.error == ErrorCode::image_for_other_module
                                         ? "The image " + platform::path_text(path) + c.message
                                         : c.message;
        if (c.prefix) {
            // rfind with position 0 tests for a beginning: it gives 0 when the message starts with
            // the text and npos otherwise. The checksum values behind it are left open.
            EXPECT_EQ(o.message.rfind(expected, 0), 0u) << o.message;
        } else {
            EXPECT_EQ(o.message, expected);
        }
        EXPECT_EQ(o.lines, Lines{kFailed});
        EXPECT_EQ(reports(), 0u) << sim->trace().to_text();
        // The one open serves to learn which module is attached; reports() above shows that
        // nothing was sent through it.
        EXPECT_EQ(counting->opens, 1);
        EXPECT_EQ(sim->open_handles(), 0u);
        // No mode to report and nothing to repeat, since the update ended before it touched the
        // module.
        EXPECT_FALSE(o.left_in);
        EXPECT_EQ(o.next, "");
        // The file is read once: its header is printed once.
        EXPECT_LE(times_logged("==============HDR============="), 1u) << log.text();
    }
}

TEST_F(OpsFirmwareTest, ACompletedUpdateOpensTheModuleOnceAndSaysWhatItWrote) {
    start_counted();
    const auto path = write_image(file_bytes(parts("2.5.0101.3")));
    // The image's 2.5.0101.3 is newer than the module's 2.3.1204.1, so the downgrade check passes
    // without permission.
    const ops::Outcome o =
        ops::update_firmware(session, UpdateKind::normal_code, path, {.allow_older = false});
    ASSERT_TRUE(o.ok()) << o.message << "\n" << log.text();
    EXPECT_EQ(o.lines, Lines{kDone});
    EXPECT_EQ(o.left_in, FirmwareMode::normal);
    EXPECT_EQ(o.next, "");
    // The downgrade check read the module's versions; the update patched the normal code's.
    EXPECT_EQ(o.versions_before, (ops::Versions{"1.0.0000.1", "2.3.1204.1", "2.3.1204.1"}));
    // The middle version is the one that changes. The other two must be carried over from
    // versions_before, since this kind of update writes neither part.
    EXPECT_EQ(o.versions_after, (ops::Versions{"1.0.0000.1", "2.5.0101.3", "2.3.1204.1"}));
    // Asks the simulated module itself, so the outcome's version isn't merely an echo of the
    // image.
    EXPECT_EQ(module_version(1), "2.5.0101.3");
    ASSERT_TRUE(o.module);
    EXPECT_EQ(o.module->id, (kiv_dev_id{kModuleVendorId, 0x3008}));
    // One open of its own; every other one found the module again after a reset.
    EXPECT_EQ(off_bus(), 2u);
    // Two resets make 1 + 2 = 3 opens. A larger number would mean that a step opened the module
    // again although it was still there.
    EXPECT_EQ(counting->opens, 1 + static_cast<int>(off_bus()));
    EXPECT_EQ(times_logged("==============HDR============="), 1u);
    EXPECT_EQ(sim->open_handles(), 0u);
}

TEST_F(OpsFirmwareTest, AnOlderImageIsRefusedUnlessAllowed) {
    // The same image and module run twice with just the permission changed, so the permission
    // alone decides the result.
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        start_counted();
        const auto path = write_image(file_bytes(parts("2.0.0000.1")));
        const ops::Outcome o =
            ops::update_firmware(session, UpdateKind::normal_code, path, {.allow_older = allow});
        if (allow) {
            EXPECT_TRUE(o.ok()) << o.message;
            EXPECT_EQ(module_version(1), "2.0.0000.1");
            continue;
        }
        // 2.0.0000.1 is below 2.3.1204.1. Finding that out takes a query, so unlike an image
        // refused on its own contents this one does cost reports.
        EXPECT_EQ(o.error, ErrorCode::image_older);
        EXPECT_EQ(o.message,
                  "The image's normal code 2.0.0000.1 is older than the module's 2.3.1204.1; nothing "
                  "was written.");
        EXPECT_EQ(o.lines, Lines{kFailed});
        // Asked, not changed.
        EXPECT_GT(reports(), 0u);
        EXPECT_EQ(shape(), "");
        EXPECT_EQ(module_version(1), "2.3.1204.1");
    }
}

TEST_F(OpsFirmwareTest, AFailedOrStoppedUpdateSaysWhereItLeftTheModule) {
    struct Case {
        const char* name;
        std::string keys;
        // Makes the progress sink request a stop when the switch to update mode is announced.
        bool stop_after_switch;
        ErrorCode error;
        std::string message;
        // Where the module is expected to be found afterwards; no value when it can no longer be
        // asked.
        std::optional<FirmwareMode> left_in;
    };
    // The three endings differ in where the module stays: in update mode after a failed checksum,
    // back in normal mode after a stop, and unknown after it failed to return from a reset.
    const Case cases[] = {
        {"the module refuses the code's checksum",
         std::string(test::kMethod1Keys) + R"(, "faults": {"fail_checks": ["code"]})", false,
         ErrorCode::io_error, "The update failed while writing the normal code.", FirmwareMode::update},
        {"stopped once in update mode",
         {},
         true,
         ErrorCode::interrupted,
         "A stop request ended the update.",
         FirmwareMode::normal},
        {"the module never comes back",
         std::string(test::kMethod3Keys) + R"(, "faults": {"never_return_after_reset": true})", false,
         ErrorCode::module_lost, "The module did not come back after a reset while switching to update mode.",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_counted(c.keys);
        const auto path = write_image(file_bytes(parts("2.5.0101.3")));
        // A second, parsed copy of the same image supplies the code bytes for the comparison at
        // the end.
        const auto image = load(parts("2.5.0101.3"));
        // The session is shared by the cases. Without this, the stop from the second case would
        // still be pending and would end the third as interrupted instead of module_lost.
        session.stop().clear();
        // The sink runs inside update_firmware, so the stop arrives in the middle of the update,
        // at a known step. It refers to the loop's current case and must be removed before that
        // goes out of scope.
        session.progress().set_sink([&](const ProgressEvent& e) {
            if (c.stop_after_switch && e.kind == ProgressEvent::Kind::step &&
                e.step == static_cast<int>(UpdateStep::switch_to_update))
                session.request_stop();
        });
        // The extra query after a failure is what fills left_in.
        const ops::Outcome o =
            ops::update_firmware(session, UpdateKind::normal_code, path, {.ask_mode_after_failure = true});
        session.progress().set_sink({});
        EXPECT_EQ(o.error, c.error) << o.message;
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.lines, Lines{kFailed});
        EXPECT_EQ(o.left_in, c.left_in);
        // The advice is the same for a failure, a stop and a lost module: run this kind of update
        // again.
        EXPECT_EQ(o.next, "update_firmware normal_code");
        // The outcome's mode is checked against the simulator's own, but just where the outcome
        // claims to know it.
        if (c.left_in) {
            EXPECT_EQ(state().mode,
                      *c.left_in == FirmwareMode::update ? sim::FwMode::update : sim::FwMode::normal);
        }
        // The identity was learnt before the failure, so it is present even when the module is
        // gone.
        ASSERT_TRUE(o.module);
        EXPECT_EQ(o.module->id.pid, 0x3008);
        // Whatever happened, the new code was not installed and verified.
        EXPECT_FALSE(state().code_verified && installed_code() == image->normal_code);
        EXPECT_EQ(sim->open_handles(), 0u);
    }
}

TEST_F(OpsFirmwareTest, NoFileChosenDoesNothing) {
    start_counted();
    // A function can stand in for the path and is asked for the file. Its empty answer counts as
    // an interruption, not a failure, so there is no console line.
    const ops::Outcome o = ops::update_firmware(session, UpdateKind::flash_layout,
                                                [](const ops::ModuleRef&) { return std::nullopt; });
    EXPECT_EQ(o.error, ErrorCode::interrupted);
    EXPECT_TRUE(o.lines.empty());
    EXPECT_EQ(reports(), 0u);
    EXPECT_EQ(sim->open_handles(), 0u);
}

// Without a kind the first one that takes the file; a file no kind takes is
// reported by the full image's failure.
TEST_F(OpsFirmwareTest, InspectionFindsTheKind) {
    // 80 bytes is 0x50, the size quoted in the expected sentence. The regions there would run from
    // 0x44 to 0x1044, far beyond it.
    test::ib::Bytes cut = file_bytes(parts());
    cut.resize(80);
    struct Case {
        const char* name;
        test::ib::Bytes bytes;
        // No value lets the inspection try the kinds in turn; a given kind is the only one tried.
        std::optional<ops::ImageKind> asked;
        std::optional<ops::ImageKind> found;  // none: refused
        // For an accepted file the normal code's version, for a refused one the complete message.
        // Left empty, the message isn't compared.
        std::string normal_or_failure;
    };
    // The builder file appears twice to show the difference: found when no kind is asked for,
    // refused when it is asked for as a full image. The cut file likewise gets the combined
    // sentence in one case and the full image's reason alone in the other.
    const Case cases[] = {
        {"full", file_bytes(parts("2.5.0101.3")), std::nullopt, ops::ImageKind::full, "2.5.0101.3"},
        {"legacy", test::ib::build_legacy_image(test::ib::default_legacy_image({"1.0", "1.2.0330.4", "1.0"})),
         std::nullopt, ops::ImageKind::legacy, "1.2.0330.4"},
        {"builder", test::ib::build_flash_builder_file(builder_parts()), std::nullopt,
         ops::ImageKind::flash_builder, "6.0.0001.1"},
        {"builder as full", test::ib::build_flash_builder_file(builder_parts()), ops::ImageKind::full,
         std::nullopt, ""},
        // Of no kind: each kind tried, and why it was refused, in one sentence.
        {"cut", cut, std::nullopt, std::nullopt,
         "No known kind of image file; tried as full: Fail to read the extra header; as flash-builder: The "
         "flash builder code region lies beyond the end of the file: 0x00001000 bytes at file position "
         "0x00000044, the file holds 0x00000050 bytes; as legacy: The normal code region lies beyond the end "
         "of the file: 0x00001000 bytes at file position 0x00000044, the file holds 0x00000050 bytes."},
        {"cut as full", cut, ops::ImageKind::full, std::nullopt, "Fail to read the extra header."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = write_image(c.bytes, std::string(c.name) + ".bin");
        const auto r = ops::inspect_image(session, path, c.asked);
        if (!c.found) {
            EXPECT_EQ(r.outcome.error, ErrorCode::image_invalid);
            if (!c.normal_or_failure.empty()) {
                EXPECT_EQ(r.outcome.message, c.normal_or_failure);
            }
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.outcome.message;
        EXPECT_EQ(r.value.kind, *c.found);
        EXPECT_EQ(r.value.versions.normal, c.normal_or_failure);
    }
    // A file that isn't there has its own error code, distinct from one that was read and found
    // invalid.
    const auto missing = ops::inspect_image(session, dir.path() / "missing.bin");
    EXPECT_EQ(missing.outcome.error, ErrorCode::file_unreadable);
}

}  // namespace
}  // namespace kiv
