// The product rules, written here by hand from the product's own tables: the
// search order of the known modules, the reconnect identifiers, the type
// names, the older mode path, the camera counts, the legacy image and the
// start-up Reset's module.
#include "hid/module_catalogue.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "hid/transport.hpp"

namespace kiv {
namespace {

constexpr std::uint16_t V = kModuleVendorId;

TEST(ModuleCatalogue, KnownModulesAreSearchedInTableOrder) {
    const std::vector<kiv_dev_id> expected = {{V, 0x3001}, {V, 0x3002}, {V, 0x3003}, {V, 0x3004},
                                              {V, 0x3007}, {V, 0x3008}, {V, 0x3009}, {V, 0x3010},
                                              {V, 0x3011}, {V, 0x3014}};
    EXPECT_EQ(std::vector<kiv_dev_id>(kiv_dev_tbl.begin(), kiv_dev_tbl.end()), expected);
}

TEST(ModuleCatalogue, ReconnectCandidatesStartWithTheAwaitedIdentifier) {
    // 0x3003 is a known module but not a reconnect identifier: it is tried only as itself.
    const auto candidates = reconnect_candidates({V, 0x3003});
    const std::vector<kiv_dev_id> expected = {{V, 0x3003}, {V, 0x3001},      {V, 0x3002},
                                              {V, 0x3004}, {V, 0x3008},      {V, 0x3009},
                                              {V, 0x3014}, {0x093A, 0x8002}, {0x093A, 0x9999}};
    EXPECT_EQ(std::vector<kiv_dev_id>(candidates.begin(), candidates.end()), expected);
}

TEST(ModuleCatalogue, ProductRules) {
    struct Case {
        kiv_dev_id id;
        const char* type;
        bool older_mode_switch;
        std::uint32_t cameras;
        bool legacy_image;
        bool module_identifier;
    };
    const Case cases[] = {
        {{V, 0x3001}, "LMA", true, 2, true, true},
        {{V, 0x3002}, "LMB", false, 3, false, true},
        {{V, 0x3003}, "Error!", false, 2, false, true},  // known to the search, but no type of its own
        {{V, 0x3004}, "LMC", false, 2, false, true},
        {{V, 0x3007}, "LMD", false, 2, false, true},
        {{V, 0x3008}, "LME", false, 2, false, true},
        {{V, 0x3009}, "LMF_X_KN", true, 2, false, true},
        {{V, 0x3010}, "LMA_X_R7", false, 2, false, true},
        {{V, 0x3011}, "LMF_XP_KN", false, 2, false, true},
        {{V, 0x3014}, "LMAF", false, 2, false, true},
        {{0x093A, 0x8002}, "Error!", false, 2, false, true},
        {{0x093A, 0x9999}, "Error!", false, 2, false, true},
        // The older path compares vendor and product; a stranger is no module at all.
        {{0x093A, 0x3001}, "LMA", false, 2, false, false},
        {{V, 0x3005}, "Error!", false, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id.vid << ":" << c.id.pid);
        EXPECT_EQ(module_type_label(c.id.pid), c.type);
        EXPECT_EQ(uses_older_mode_switch(c.id), c.older_mode_switch);
        EXPECT_EQ(camera_count(c.id.pid), c.cameras);
        EXPECT_EQ(takes_legacy_image(c.id), c.legacy_image);
        EXPECT_EQ(is_module_identifier(c.id), c.module_identifier);
    }
}

TEST(ModuleCatalogue, TheStartUpResetIsForTheModule3008) { EXPECT_EQ(kResetTarget, (kiv_dev_id{V, 0x3008})); }

}  // namespace
}  // namespace kiv
