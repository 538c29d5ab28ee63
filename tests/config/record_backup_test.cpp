// The backup a Set takes before it writes: named by module, kind, version and
// time, never over an earlier backup, and a failure to write it reported.
#include "config/record_backup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kivtool_program_run.hpp"
#include "platform/wall_time.hpp"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line-end bytes as they are on disk. A file that cannot be opened gives an
// empty vector, which never equals the five-byte record.
std::vector<std::uint8_t> file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The local time is pinned for the length of a test, so the file names are predictable and
// repeated backups collide on the same name.
class RecordBackupTest : public ::testing::Test {
protected:
    RecordBackupTest() { platform::set_local_timestamp("20261215-224614"); }
    // The pinned time is not part of the fixture, so it has to be released here or it would carry
    // over into later tests.
    ~RecordBackupTest() override { platform::set_local_timestamp(std::nullopt); }
    ScratchDir dir{std::string("record-backup-") +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    // The 0x0a would grow a 0x0d if the file were written in text mode on Windows, and the 0x00
    // would cut the data short if it were handled as a C string.
    const std::vector<std::uint8_t> record{0x12, 0x34, 0x0a, 0x00, 0xff};
};

// Module numbers are four lower-case hex digits with the leading zero kept (0x093a gives "093a").
// The calibration version is written in decimal, the model config version in hex with 0x.
TEST(RecordBackupName, SaysModuleKindVersionAndTime) {
    EXPECT_EQ(backup_file_name({0x1209, 0x3008}, RecordKind::calibration, 10, "20261215-224614"),
              "1209-3008_cali_v10_20261215-224614.bin");
    EXPECT_EQ(backup_file_name({0x1209, 0x3002}, RecordKind::model_config, 0x113, "20261215-224614"),
              "1209-3002_model_config_v0x113_20261215-224614.bin");
    EXPECT_EQ(backup_file_name({0x093a, 0x8002}, RecordKind::model_config, 0x102, "20000101-000000"),
              "093a-8002_model_config_v0x102_20000101-000000.bin");
}

TEST_F(RecordBackupTest, DefaultGoesIntoANewFolderAndNeverOverAnEarlierBackup) {
    std::vector<fs::path> written;
    // Each round starts from a new RecordBackup, so only the files on disk can tell it that a name
    // is taken. The suffix starts at -2 for the second backup.
    for (int n = 0; n < 3; ++n) {
        RecordBackup backup;
        backup.folder = dir.path() / "backups";
        backup.module = {0x1209, 0x3008};
        std::string error;
        ASSERT_TRUE(write_record_backup(backup, RecordKind::calibration, 10, record, &error)) << error;
        written.push_back(backup.written);
        EXPECT_EQ(file_bytes(backup.written), record);
    }
    EXPECT_EQ(written[0], dir.path() / "backups" / "1209-3008_cali_v10_20261215-224614.bin");
    EXPECT_EQ(written[1], dir.path() / "backups" / "1209-3008_cali_v10_20261215-224614-2.bin");
    EXPECT_EQ(written[2], dir.path() / "backups" / "1209-3008_cali_v10_20261215-224614-3.bin");
}

TEST_F(RecordBackupTest, ANamedFileIsWrittenAsGiven) {
    RecordBackup backup;
    // With `file` set, neither module nor time goes into the name.
    backup.file = dir.path() / "mine.bin";
    std::string error;
    ASSERT_TRUE(write_record_backup(backup, RecordKind::model_config, 0x113, record, &error)) << error;
    EXPECT_EQ(backup.written, dir.path() / "mine.bin");
    EXPECT_EQ(file_bytes(dir.path() / "mine.bin"), record);
}

TEST_F(RecordBackupTest, AFailureSaysWhyAndNamesNoFile) {
    // A folder already has the target's name, so it cannot be opened as a file for writing.
    fs::create_directories(dir.path() / "taken");
    {
        RecordBackup backup;
        backup.file = dir.path() / "taken";
        std::string error;
        EXPECT_FALSE(write_record_backup(backup, RecordKind::calibration, 6, record, &error));
        EXPECT_TRUE(backup.written.empty());
        EXPECT_NE(error.find("taken"), std::string::npos) << error;
    }
    {
        std::ofstream(dir.path() / "plain") << "x";  // a file where the folder should be
        RecordBackup backup;
        backup.folder = dir.path() / "plain" / "backups";
        std::string error;
        EXPECT_FALSE(write_record_backup(backup, RecordKind::calibration, 6, record, &error));
        // `written` stays empty so that a caller cannot report a backup that does not exist.
        EXPECT_TRUE(backup.written.empty());
        EXPECT_NE(error.find("backup folder"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kiv::test
