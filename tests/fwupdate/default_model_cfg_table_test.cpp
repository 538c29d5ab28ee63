// The default model configuration tables that go along with the flash
// builder: product data in files beside the program, checked when loaded; the
// built-in placeholders only where the front ends allow them (the simulated
// module). A real module whose update needs a missing or damaged table is not
// changed at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "codec/bytes.hpp"
#include "fwupdate/default_model_cfg_file.hpp"
#include "fw_update_fixture.hpp"
#include "fwupdate/flash_layout.hpp"

namespace kiv {
namespace {

using test::FwUpdateTest;

// Runs flash layout updates with table files placed in the test's own directory. Placeholders are
// forbidden by default here, so an update that needs a table depends on the file alone.
class DefaultTableTest : public FwUpdateTest {
protected:
    // Also called directly by the looping tests, to put the flash builder file and the placeholder
    // setting back before each case.
    void SetUp() override {
        put_flash_builder(test::ib::build_flash_builder_file(builder_parts()));
        allow_placeholder_model_cfg_tables(false);
    }
    void TearDown() override {
        // The permission is a process-wide setting that outlives the fixture, so it is turned on
        // again for the tests that follow.
        allow_placeholder_model_cfg_tables(true);
        FwUpdateTest::TearDown();
    }
    std::filesystem::path table_path(DefaultModelCfgTable t) {
        return dir.path() / default_model_cfg_file_name(t);
    }
    void put_table(DefaultModelCfgTable t, const test::ib::Bytes& bytes) {
        std::string error;
        ASSERT_TRUE(test::ib::write_file(table_path(t), bytes, &error)) << error;
    }
    // A table as the product supplies it: the placeholder's head, other bytes of its own.
    static test::ib::Bytes product_table(DefaultModelCfgTable t) {
        // The first 8 bytes hold the length word and the version bytes, which the loader checks.
        // The patterned rest differs from the placeholder, so a comparison on the module can tell
        // which of the two was installed.
        const auto placeholder = default_model_cfg_bytes(t);
        test::ib::Bytes bytes = test::ib::pattern_bytes(placeholder.size(), 77);
        std::copy_n(placeholder.begin(), 8, bytes.begin());
        return bytes;
    }
    // Runs the flash layout update of a module 0x3008 with update code `update`.
    bool update(const std::string& update_version) {
        start(R"("versions": {"normal": "2.3.1204.1", "update": ")" + update_version + "\"}");
        // Taken after the module has started and before the update runs, as the reference for
        // expect_module_unchanged().
        before = state();
        auto image = load(parts("2.5.0101.3"));
        return update_type_flash_layout(handle, vid, pid, *image);
    }
    // Nothing was written: only the firmware-mode query and reads went out.
    void expect_module_unchanged() {
        // Equal state alone would miss a write that puts back the same value, so the trace is
        // checked as well: each set-feature report has to be the report 10 query.
        EXPECT_TRUE(state() == before);
        for (const auto& e : sim->trace().of_kind(sim::TraceKind::set_feature))
            EXPECT_TRUE(e.report_id() == 10 && codec::get_u32le(e.bytes, 8) == 0x05000000)
                << sim->trace().to_text();
    }

    sim::ModuleState before;
};

// Ties an update code version to the table that the flash layout update picks for it, with the
// size and head that table must have.
struct TableCase {
    const char* update_version;
    DefaultModelCfgTable table;
    const char* name;
    std::size_t size;
    std::uint8_t version_lo, version_hi;  // bytes 2 and 3 as stored
};
// No single rule turns a name into its version bytes: V1.2 is stored as 0x02 0x01 but V1.1 as 0x01
// 0x00. They are therefore listed and not computed.
const TableCase kTables[] = {
    {"2.1.0925.1", DefaultModelCfgTable::v1_0_2, "V1.0_2", 220, 0x00, 0x01},
    {"2.3.1204.1", DefaultModelCfgTable::v1_1, "V1.1", 305, 0x01, 0x00},
    {"2.3.1229.1", DefaultModelCfgTable::v1_2, "V1.2", 3582, 0x02, 0x01},
};

TEST_F(DefaultTableTest, FilesHaveTheirNamesAndThePlaceholdersTheirShape) {
    EXPECT_EQ(std::string(default_model_cfg_file_name(DefaultModelCfgTable::v1_0_2)),
              "kiv_default_model_cfg_v1_0_2.bin");
    EXPECT_EQ(std::string(default_model_cfg_file_name(DefaultModelCfgTable::v1_1)),
              "kiv_default_model_cfg_v1_1.bin");
    EXPECT_EQ(std::string(default_model_cfg_file_name(DefaultModelCfgTable::v1_2)),
              "kiv_default_model_cfg_v1_2.bin");
    for (const TableCase& c : kTables) {
        const auto bytes = default_model_cfg_bytes(c.table);
        ASSERT_EQ(bytes.size(), c.size) << c.name;
        // The length word counts the whole table, itself included: 220 for V1.0_2.
        EXPECT_EQ(codec::get_u16le(bytes, 0), c.size) << c.name;
        EXPECT_EQ(bytes[2], c.version_lo) << c.name;
        EXPECT_EQ(bytes[3], c.version_hi) << c.name;
    }
}

TEST_F(DefaultTableTest, SuppliedTableGoesAlongWithTheFlashBuilder) {
    for (const TableCase& c : kTables) {
        SCOPED_TRACE(c.name);
        SetUp();
        const auto table = product_table(c.table);
        put_table(c.table, table);
        ASSERT_TRUE(update(c.update_version)) << log.text();
        // Installed with the flash builder and carried through the rest of the update.
        EXPECT_TRUE(std::equal(table.begin(), table.end(), state().device_info.begin() + 0x8000))
            << log.text();
        // Leaves the next round with its own table file only.
        std::filesystem::remove(table_path(c.table));
    }
}

TEST_F(DefaultTableTest, MissingOrDamagedTableStopsTheUpdateOfARealModule) {
    // One way to spoil a table: arrange() puts the file in place, or none, and message() builds
    // the log text expected for it. Both take the table, so each fault is tried on all three.
    struct Case {
        const char* name;
        std::function<void(const TableCase&)> arrange;
        std::function<std::string(const TableCase&)> message;
    };
    const Case cases[] = {
        {"missing", [](const TableCase&) {},
         [this](const TableCase& t) {
             // Stops at " or " because the further places searched are left open here.
             return "\r\nThe default model config table " + std::string(t.name) +
                    " is needed, but its file [" + table_path(t.table).string() + "] is missing.\r\nNo " +
                    default_model_cfg_file_name(t.table) +
                    " in any of the places looked at: " + table_path(t.table).string() + " or ";
         }},
        {"one byte short",
         [this](const TableCase& t) {
             // The length word still gives the full size, so the actual file size is what gives
             // the fault away: 219 bytes against 220 for V1.0_2.
             auto bytes = product_table(t.table);
             bytes.pop_back();
             put_table(t.table, bytes);
         },
         [this](const TableCase& t) {
             return "\r\nThe default model config table file [" + table_path(t.table).string() + "] holds " +
                    std::to_string(t.size - 1) + " bytes; table " + t.name + " is " + std::to_string(t.size) +
                    " bytes.\r\n";
         }},
        {"wrong length word",
         [this](const TableCase& t) {
             // The file keeps its proper size, so only the length word can be refused. 4096
             // matches none of the tables.
             auto bytes = product_table(t.table);
             codec::put_u16le(bytes, 0, 4096);
             put_table(t.table, bytes);
         },
         [this](const TableCase& t) {
             return "\r\nThe default model config table file [" + table_path(t.table).string() +
                    "] has the length word 4096; table " + t.name + " is " + std::to_string(t.size) +
                    " bytes.\r\n";
         }},
        {"wrong record version",
         [this](const TableCase& t) {
             // Size and length word stay right, and 0x03 0x01 belongs to none of the three tables,
             // so the version check has to catch it.
             auto bytes = product_table(t.table);
             bytes[2] = 0x03;
             bytes[3] = 0x01;
             put_table(t.table, bytes);
         },
         [this](const TableCase& t) {
             char expected[16];
             std::snprintf(expected, sizeof expected, "0x%02x 0x%02x", t.version_lo, t.version_hi);
             return "\r\nThe default model config table file [" + table_path(t.table).string() +
                    "] has the record version bytes 0x03 0x01; table " + t.name + " has " + expected +
                    ".\r\n";
         }},
    };
    for (const TableCase& t : kTables) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(t.name) + ", " + c.name);
            SetUp();
            // The case before may have left its damaged file under this name, and the "missing"
            // case needs the place empty. Removing a file that isn't there is no error.
            std::filesystem::remove(table_path(t.table));
            c.arrange(t);
            EXPECT_FALSE(update(t.update_version));
            EXPECT_TRUE(logged(c.message(t))) << log.text();
            expect_module_unchanged();
        }
    }
}

TEST_F(DefaultTableTest, ModuleThatNeedsNoTableNeedsNoFile) {
    // With no file in place and placeholders forbidden, the update could not succeed if it asked
    // for a table.
    ASSERT_TRUE(update("2.3.1311.2")) << log.text();
    EXPECT_TRUE(logged("No need\r\n"));
}

TEST_F(DefaultTableTest, SimulatedModuleTakesThePlaceholderWhenNoFileIsThere) {
    // Overrides what SetUp() has just forbidden; the same update without a file fails in the test
    // of missing tables.
    allow_placeholder_model_cfg_tables(true);
    ASSERT_TRUE(update("2.3.1204.1")) << log.text();
    // The placeholder went in with the flash builder; the image's own record came after.
    EXPECT_TRUE(logged("-> V1.1\r\n"));
}

}  // namespace
}  // namespace kiv
