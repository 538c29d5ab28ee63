// What an update costs against the simulated module: feature reports and
// virtual time, for the numbers in docs/firmware-update.md. The console
// pauses 100 ms after every logged message; kivtool does not.
#include <gtest/gtest.h>

#include <cstdio>

#include "console/form1.hpp"
#include "console_recorder_ui.hpp"
#include "fw_update_fixture.hpp"
#include "fwupdate/fw_update.hpp"

namespace kiv {
namespace {

class FwUpdateMeasureTest : public test::FwUpdateTest {
protected:
    struct Cost {
        std::size_t reports;
        std::size_t code_chunks;
        std::uint64_t ms;
    };
    // Runs one update of `bytes` from a file; `memo` attaches a console memo to the log.
    Cost measure(const test::ib::Bytes& bytes, int type, bool memo) {
        std::string error;
        EXPECT_TRUE(test::ib::write_file((dir.path() / "m.bin").string(), bytes, &error)) << error;
        start({}, 0x3008, false);
        test::RecorderMemo window_memo;
        console::PacedMemo console_memo(window_memo);
        if (memo) log_attach_memo(&console_memo);
        const std::uint64_t t0 = clock.now_ms();
        EXPECT_TRUE(fw_update_from_file(vid, pid, dir.path() / "m.bin", type)) << log.text();
        log_detach_memo();
        return {reports(), sim->trace().sets(4).size(), clock.now_ms() - t0};
    }
};

TEST_F(FwUpdateMeasureTest, NormalUpdateOfTheLargestCodeAndFlashLayoutUpdate) {
    // The most normal code the default module takes: 128 chunks of 1020 bytes below 0x20000.
    const auto normal = file_bytes(parts("2.5.0101.3", 128 * 1020));
    const Cost n = measure(normal, 0, false);
    const Cost nc = measure(normal, 0, true);
    EXPECT_EQ(n.code_chunks, 128u);
    EXPECT_EQ(nc.reports, n.reports);

    put_flash_builder(test::ib::build_flash_builder_file(builder_parts()));
    const auto layout = file_bytes(parts("2.5.0101.3"));
    const Cost l = measure(layout, 1, false);
    const Cost lc = measure(layout, 1, true);
    EXPECT_EQ(l.code_chunks, 2 * 5u);  // the flash builder's 4 KiB, then the image's 4 KiB

    std::printf("Normal update, 127.5 KiB normal code: %zu feature reports, %llu ms (console: %llu ms)\n",
                n.reports, static_cast<unsigned long long>(n.ms), static_cast<unsigned long long>(nc.ms));
    std::printf(
        "Flash Layout update, default image: %zu feature reports (%zu report-32 chunks), %llu ms (console: "
        "%llu ms)\n",
        l.reports, sim->trace().sets(32).size(), static_cast<unsigned long long>(l.ms),
        static_cast<unsigned long long>(lc.ms));
}

}  // namespace
}  // namespace kiv
