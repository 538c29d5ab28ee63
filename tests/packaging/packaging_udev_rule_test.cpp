// The generated udev rule must cover every identifier the programs open.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hid/transport.hpp"
#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

// udev compares attributes as text, so the identifiers must be four lower-case hex digits without
// a prefix: 0x3008 becomes "3008".
std::string rule_for(kiv_dev_id id) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", TAG+=\"uaccess\"\n", id.vid,
                  id.pid);
    return line;
}

TEST(UdevRule, GrantsAccessUnderEveryKnownAndReconnectIdentifier) {
    // The rules file is expected one level above the directory with the programs.
    const auto path = std::filesystem::path(KIV_BIN_DIR).parent_path() / "70-kiv-touch.rules";
    const std::string rules = test::read_text_file(path);
    ASSERT_FALSE(rules.empty()) << path;
    EXPECT_NE(rules.find("SUBSYSTEM!=\"hidraw\", GOTO=\"kiv_touch_end\""), std::string::npos);
    for (const auto& id : kiv_dev_tbl) EXPECT_NE(rules.find(rule_for(id)), std::string::npos) << rule_for(id);
    // A module can return from a reset under one of these identifiers, and without a rule for it a
    // user's program could not reopen the device.
    for (const auto& id : reconnect_candidates(kiv_dev_tbl[0]))
        EXPECT_NE(rules.find(rule_for(id)), std::string::npos) << rule_for(id);
}

}  // namespace
}  // namespace kiv
