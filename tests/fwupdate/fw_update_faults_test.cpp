// Faults at the dangerous steps of an update: the module drops off the bus for
// good while the code is written, never comes back from a reset, or its checks of
// the code or the layout fail. Each ends in the failure lines and leaves the
// module where the procedure got it; none reports success.
#include <gtest/gtest.h>

#include "fw_update_fixture.hpp"
#include "fwupdate/flash_layout.hpp"
#include "fwupdate/normal_update.hpp"

namespace kiv {
namespace {

using test::FwUpdateTest;

struct FaultCase {
    const char* name;
    std::string keys;
    std::vector<std::string> lines;  // in this order
    std::vector<std::string> absent;
    sim::FwMode left_in;
    bool gone = false;
};

std::string with_fault(const char* method_keys, const char* fault) {
    return std::string(method_keys) + R"(, "faults": {)" + fault + "}";
}

constexpr const char* kDropAtThirdChunk = R"("drop_off_bus_at": {"report": 4, "count": 3, "for_good": true})";

TEST_F(FwUpdateTest, FaultsAtTheDangerousStepsLeaveTheModuleAsTheProcedureGotIt) {
    const FaultCase cases[] = {
        // Methods 1, 3 (and 4) stop in update mode after a failed code write.
        {"r207 drops off during the code write",
         with_fault(test::kMethod3Keys, kDropAtThirdChunk),
         {"Updating the firmware, please wait.\r\n", "Fail to set the normal code.\r\n",
          "Fail to update normal code\r\n"},
         {"Switch to the normal mode."},
         sim::FwMode::update,
         true},
        {"r206 code checksum fails",
         with_fault(test::kMethod1Keys, R"("fail_checks": ["code"])"),
         {"The normal code checksum error.", "Fail to set the normal code.\r\n",
          "Fail to update normal code\r\n"},
         {"Switch to the normal mode."},
         sim::FwMode::update},
        // Methods 0 and 2 still try to go back to normal mode.
        {"r206_old code checksum fails",
         with_fault(test::kMethod2Keys, R"("fail_checks": ["code"])"),
         {"Fail to set the normal code.\r\n", "Switch to the normal mode.\r\n",
          "Fail to update normal code\r\n"},
         {"Fail to switch to the normal mode."},
         sim::FwMode::normal},
        {"r61_to_new drops off during the code write",
         with_fault(test::kMethod0Keys, kDropAtThirdChunk),
         {"Fail to set the normal code.\r\n", "Switch to the normal mode.\r\n",
          "Fail to switch to the normal mode.\r\n", "Fail to update normal code\r\n"},
         {},
         sim::FwMode::update,
         true},
        // The reset into update mode: the module is gone with its header saying update.
        {"r207 never comes back",
         with_fault(test::kMethod3Keys, R"("never_return_after_reset": true)"),
         {"Switch to the update mode.\r\n", " Failed.\r\n", "Fail to switch to the update mode.\r\n",
          "Fail to update normal code\r\n"},
         {"Updating the firmware"},
         sim::FwMode::update,
         true},
        {"flash builder's hand-over never comes back",
         with_fault(test::kMethod4Keys, R"("never_return_after_reset": true)"),
         {"Switch to the update mode.\r\n", "Open the device again.", " Failed.\r\n",
          "Fail to update normal code\r\n"},
         {"Updating the firmware"},
         sim::FwMode::update,
         true},
        {"flash builder drops off during the code write",
         with_fault(test::kMethod4Keys, kDropAtThirdChunk),
         {"done\r\n", "Fail to set the normal code.\r\n", "Fail to update normal code\r\n"},
         {"Switch to the normal mode."},
         sim::FwMode::update,
         true},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.keys);
        auto image = load(parts());
        EXPECT_FALSE(update_type_normal(handle, vid, pid, *image));
        expect_in_order(c.lines);
        for (const auto& a : c.absent) EXPECT_FALSE(logged(a)) << a;
        EXPECT_EQ(state().gone, c.gone);
        EXPECT_EQ(state().mode, c.left_in);
        // Whatever happened, the new code was not installed and verified.
        EXPECT_FALSE(state().code_verified && installed_code() == image->normal_code);
    }
}

TEST_F(FwUpdateTest, DropDuringTheLayoutWriteFailsBeforeTheCrcIsAsked) {
    put_flash_builder(test::ib::build_flash_builder_file(builder_parts()));
    start(std::string(test::kMethod4Keys) + R"(, "faults": {"drop_off_bus_at": {"report": 32, "count": 2}})");
    auto image = load(parts());
    EXPECT_FALSE(update_type_flash_layout(handle, vid, pid, *image));
    expect_in_order({" Header... ", "Failed\r\n", "Failed to update the flash layout\r\n"});
    EXPECT_FALSE(logged("Check the CRC"));
    EXPECT_EQ(shape(), "KLR");
}

}  // namespace
}  // namespace kiv
