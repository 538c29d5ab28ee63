// The backup a Set takes before it writes: named by module, kind, version and
// time, never over an earlier backup, and a failure to write it reported.
#include "config/record_backup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kivtool_program_run.hpp"
#include "platform/wall_time.hpp"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

// Runs backup_file_name and write_record_backup against real files in a scratch folder. Each
// fixture test fills a RecordBackup with either a folder and module or an exact file, calls
// write_record_backup, then checks backup.written and the bytes on disk through file_bytes. The
// fixture holds the local time still, so backups of the same record compete for one name and the
// numbering shows. file_bytes gives an empty vector for a file it cannot open, so a missing backup
// fails the comparison with a non-empty record.
std::vector<std::uint8_t> file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class RecordBackupTest : public ::testing::Test {
protected:
    // The fixed time outlives the fixture object, so the destructor has to withdraw it or later
    // tests would inherit it.
    RecordBackupTest() { platform::set_local_timestamp("20261215-224614"); }
    ~RecordBackupTest() override { platform::set_local_timestamp(std::nullopt); }
    ScratchDir dir{std::string("record-backup-") +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    // 0x0a would grow to two bytes in a Windows text-mode write, and 0x00 would cut the data short
    // if it were handled as a C string.
    const std::vector<std::uint8_t> record{0x12, 0x34, 0x0a, 0x00, 0xff};
};

TEST(RecordBackupName, SaysModuleKindVersionAndTime) {
    EXPECT_EQ(backup_file_name({0x1209, 0x3008}, RecordKind::calibration, 10, "20261215-224614"),
              "1209-3008_cali_v10_20261215-224614.bin");
    // A calibration version appears in decimal (10 gives v10), a model_config version in hex with
    // its prefix (0x113 gives v0x113, not v275).
    EXPECT_EQ(backup_file_name({0x1209, 0x3002}, RecordKind::model_config, 0x113, "20261215-224614"),
              "1209-3002_model_config_v0x113_20261215-224614.bin");
    // The identifiers are padded to four hex digits: 0x093a keeps its leading zero.
    EXPECT_EQ(backup_file_name({0x093a, 0x8002}, RecordKind::model_config, 0x102, "20000101-000000"),
              "093a-8002_model_config_v0x102_20000101-000000.bin");
}

TEST_F(RecordBackupTest, DefaultGoesIntoANewFolderAndNeverOverAnEarlierBackup) {
    std::vector<fs::path> written;
    for (int n = 0; n < 3; ++n) {
        RecordBackup backup;
        backup.folder = dir.path() / "backups";
        backup.module = {0x1209, 0x3008};
        std::string error;
        ASSERT_TRUE(write_record_backup(backup, RecordKind::calibration, 10, record, &error)) << error;
        written.push_back(backup.written);
        EXPECT_EQ(file_bytes(backup.written), record);
    }
    // The plain name counts as the first, so the numbering goes on with -2 and there is no -1.
    EXPECT_EQ(written[0], dir.path() / "backups" / "1209-3008_cali_v10_20261215-224614.bin");
    EXPECT_EQ(written[1], dir.path() / "backups" / "1209-3008_cali_v10_20261215-224614-2.bin");
    EXPECT_EQ(written[2], dir.path() / "backups" / "1209-3008_cali_v10_20261215-224614-3.bin");
}

TEST_F(RecordBackupTest, SetsAtTheSameTimeEachGetTheirOwnName) {
    // Looking for a free name and then writing it let two Sets in one second take one name.
    constexpr int kSets = 8;
    const fs::path folder = dir.path() / "backups";
    // Made before the threads start, so that they compete for the file name only.
    fs::create_directories(folder);
    // Sized up front: each thread touches only its own element, so no lock is needed.
    std::vector<fs::path> written(kSets);
    std::vector<std::string> errors(kSets);
    std::vector<std::thread> sets;
    for (int i = 0; i < kSets; ++i)
        sets.emplace_back([&, i] {
            RecordBackup backup;
            backup.folder = folder;
            backup.module = {0x1209, 0x3008};
            const std::vector<std::uint8_t> own(4096, static_cast<std::uint8_t>(i));
            // A failed Set leaves its reason in errors[i], which the comparison after the joins
            // reports.
            if (!write_record_backup(backup, RecordKind::calibration, 10, own, &errors[i])) return;
            written[i] = backup.written;
        });
    for (auto& t : sets) t.join();
    EXPECT_EQ(errors, std::vector<std::string>(kSets));
    // The set merges equal paths: two Sets sharing a name would leave 7 entries instead of 8.
    std::set<fs::path> names(written.begin(), written.end());
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kSets));
    for (int i = 0; i < kSets; ++i)
        EXPECT_TRUE(file_bytes(written[i]) == std::vector<std::uint8_t>(4096, static_cast<std::uint8_t>(i)))
            << "set " << i << ": " << written[i];
    // Counts what is really in the folder, so a leftover extra file fails too.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), kSets);
}

TEST_F(RecordBackupTest, NothingThatHoldsANameIsReplacedHoweverManyThereAre) {
    const fs::path folder = dir.path() / "backups";
    fs::create_directories(folder);
    const std::string stem = "1209-3008_cali_v10_20261215-224614";
    const auto name = [&](int n) { return folder / (stem + "-" + std::to_string(n) + ".bin"); };
    // Every name up to -9999 is taken (the last one the names once went to): the
    // next backup is past it, and none of them changes. Under Wine each new name
    // in a folder of thousands costs milliseconds: there the names end at 500.
#if defined(_WIN32)
    constexpr int kTaken = 500;
#else
    constexpr int kTaken = 9999;
#endif
    std::ofstream(folder / (stem + ".bin")) << "first";
    for (int n = 2; n <= kTaken; ++n) std::ofstream(name(n)) << n;
    fs::create_directory(name(kTaken + 1));  // a folder of that name is taken too
#if !defined(_WIN32)
    // An existence check that follows the link would call this name free, and writing through it
    // would create "nowhere" in the folder.
    fs::create_symlink("nowhere", name(kTaken + 2));  // so is a dangling link's
#endif
    RecordBackup backup;
    backup.folder = folder;
    backup.module = {0x1209, 0x3008};
    std::string error;
    ASSERT_TRUE(write_record_backup(backup, RecordKind::calibration, 10, record, &error)) << error;
#if defined(_WIN32)
    EXPECT_EQ(backup.written, name(kTaken + 2));
#else
    // 9999 files, then the folder at 10000 and the link at 10001: the first free number is 10002.
    EXPECT_EQ(backup.written, name(kTaken + 3));
    EXPECT_TRUE(fs::is_symlink(name(kTaken + 2)));
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
#endif
    EXPECT_EQ(file_bytes(backup.written), record);
    EXPECT_EQ(read_text_file(folder / (stem + ".bin")), "first");
    EXPECT_EQ(read_text_file(name(kTaken)), std::to_string(kTaken));
    EXPECT_TRUE(fs::is_empty(name(kTaken + 1)));
}

TEST_F(RecordBackupTest, ANamedFileIsWrittenAsGiven) {
    RecordBackup backup;
    // Folder and module stay unset: the given path alone decides where the record goes.
    backup.file = dir.path() / "mine.bin";
    std::string error;
    ASSERT_TRUE(write_record_backup(backup, RecordKind::model_config, 0x113, record, &error)) << error;
    EXPECT_EQ(backup.written, dir.path() / "mine.bin");
    EXPECT_EQ(file_bytes(dir.path() / "mine.bin"), record);
}

TEST_F(RecordBackupTest, AFailureSaysWhyAndNamesNoFile) {
    fs::create_directories(dir.path() / "taken");
    {
        RecordBackup backup;
        // The target is an existing folder, so it cannot be opened as a file.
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
        EXPECT_TRUE(backup.written.empty());
        EXPECT_NE(error.find("backup folder"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kiv::test
