// The hidraw nodes as sysfs describes them: the identifiers in a device's
// uevent, and a listing that takes each node's identifiers and place from one
// reading and leaves out what cannot be read (a node gone while it is listed)
// instead of failing on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kivtool_program_run.hpp"
#include "platform/hidraw_nodes.hpp"

namespace kiv {
namespace {

TEST(HidrawNodes, IdentifiersInAUevent) {
    const struct {
        const char* uevent;
        bool found;
        std::uint16_t vendor, product;
    } cases[] = {
        {"DRIVER=hid-generic\nHID_ID=0003:00001209:00003008\nHID_NAME=x\n", true, 0x1209, 0x3008},
        {"HID_ID=0018:000004F3:00003052", true, 0x04F3, 0x3052},  // no line end, another bus
        {"HID_ID=0003:00001209\n", false, 0, 0},
        {"HID_ID=0003:0001209Z:00003008\n", false, 0, 0},
        {"HID_ID=0003:00011209:00003008\n", false, 0, 0},  // beyond 16 bits
        {"XHID_ID=0003:00001209:00003008\nHID_IDS=1\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto ids = platform::hid_ids_in_uevent(c.uevent);
        ASSERT_EQ(ids.has_value(), c.found) << c.uevent;
        if (!ids) continue;
        EXPECT_EQ(ids->vendor_id, c.vendor) << c.uevent;
        EXPECT_EQ(ids->product_id, c.product) << c.uevent;
    }
    EXPECT_EQ(platform::uevent_value("A=1\nHID_PHYS=sim-2\n", "HID_PHYS"), "sim-2");
    EXPECT_EQ(platform::uevent_value("HID_PHYS=\n", "HID_PHYS"), "");
    EXPECT_FALSE(platform::uevent_value("HID_PHYSX=1\n", "HID_PHYS"));
}

TEST(HidrawNodes, ListedFromSysfsLeavingOutWhatCannotBeRead) {
#if defined(_WIN32)
    GTEST_SKIP() << "sysfs and its links are Linux's";
#endif
    test::ScratchDir dir("hidraw-nodes");
    const auto node = [&](const std::string& name, const std::string& device, const std::string* uevent) {
        std::filesystem::create_directories(dir.path() / "devices" / device);
        if (uevent) std::ofstream(dir.path() / "devices" / device / "uevent") << *uevent;
        std::filesystem::create_directories(dir.path() / "class");
        std::filesystem::create_directory_symlink(dir.path() / "devices" / device,
                                                  dir.path() / "class" / name / "device");
    };
    const std::string module = "HID_ID=0003:00001209:00003008\nHID_PHYS=st-2\n";
    const std::string other = "HID_ID=0003:0000046D:0000C077\n";
    for (const char* name : {"hidraw0", "hidraw1", "hidraw2", "hidraw3"})
        std::filesystem::create_directories(dir.path() / "class" / name);
    node("hidraw0", "b/0003:1209:3008.0002", &module);
    node("hidraw1", "a/0003:046D:C077.0001", &other);
    node("hidraw2", "c/gone", nullptr);  // its device went while it was listed
    // hidraw3: its device link is missing altogether.
    const auto nodes = platform::list_hidraw_nodes(dir.path() / "class");
    ASSERT_EQ(nodes.size(), 2u);
    // In the order of the devices' sysfs paths, as the system lists them.
    EXPECT_EQ(nodes[0].path, "/dev/hidraw1");
    EXPECT_EQ(nodes[0].ids.vendor_id, 0x046D);
    EXPECT_EQ(nodes[1].path, "/dev/hidraw0");
    EXPECT_EQ(nodes[1].ids.product_id, 0x3008);
    // The place from the same reading as the identifiers.
    EXPECT_EQ(nodes[1].place, "st-2");
    EXPECT_EQ(nodes[0].place, "");
    EXPECT_TRUE(platform::list_hidraw_nodes(dir.path() / "none").empty());
}

}  // namespace
}  // namespace kiv
