// "Get Model Config" and "Set Model Config" end to end on the simulated
// module, through the main window's buttons: the files they write, what the
// module holds afterwards, and what the trace shows was sent; the Set's
// backup, its restore, what a Set would change, and stop requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "config/algo_param.hpp"
#include "console/model_cfg_commands.hpp"
#include "console/model_cfg_record_commands.hpp"
#include "kivlib/dev_info.hpp"
#include "kivlib/device_control.hpp"
#include "kivtool_program_run.hpp"
#include "panel_fixture.hpp"
#include "platform/program_dir.hpp"
#include "platform/stop_request.hpp"
#include "platform/wall_time.hpp"
#include "watched_backend.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;
// The backups folder as the messages name it: "backups/" here, "backups\\" on Windows.
const std::string kModelCfgBackups = (std::filesystem::path("backups") / "").string();

// Runs the console's Get and Set of the model configuration against a simulated module and
// compares three things: the files on disk, the module's own memory and the trace of reports. A
// test usually starts a module of some record version, takes a copy with record(), runs get(),
// changes the text with edit_ini() and runs set(). It then reads last_outcome() and the memo for
// what the console said. The working folder, program folder, timestamp and stop level belong to
// the whole process, so SetUp() and TearDown() must stay mirror images of each other.
class ModelCfgCommandTest : public test::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        // Has to be taken before the next line moves the process into the scratch folder. The
        // tests rely on that move, because the console opens model_config.ini and backups by
        // relative names.
        previous_dir = std::filesystem::current_path();
        std::filesystem::current_path(scratch.path());
        platform::set_program_dir(KIV_BIN_DIR);  // the shipped definition file, our placeholder
        allow_placeholder_algo_param_def(true);  // as on the simulated module
        // With the clock text fixed, a backup's file name can be predicted. It also makes two Sets
        // in one test fall on the same timestamp, which is how the "-2" names come about.
        platform::set_local_timestamp("20261215-224614");
    }
    // A stop request left standing would end the next test's Set before its first write, so it is
    // cleared here even if a test failed halfway. The old working folder comes back before the
    // scratch member is destroyed, since some platforms refuse to delete the current folder.
    void TearDown() override {
        platform::clear_stop();
        platform::set_local_timestamp(std::nullopt);
        allow_placeholder_algo_param_def(false);
        platform::set_program_dir({});
        std::filesystem::current_path(previous_dir);
        PanelTest::TearDown();
    }

    Bytes record() {
        // Reads the simulator's memory directly instead of asking over the bus, so calling it adds
        // nothing to the trace. The result is a copy, and a value taken before a Set stays good
        // for comparing afterwards.
        const auto& area = module().state().device_info;
        return Bytes(area.begin() + dev_info_off::model_config,
                     area.begin() + dev_info_off::model_config + 4096);
    }
    // Counts since the last clear_trace(). After set(), restore() or diff() that means the writes
    // of that one command.
    std::size_t dev_info_writes() { return sim->trace().sets(kReportDevInfo).size(); }
    std::string ini() { return test::read_text_file(scratch.path() / "model_config.ini"); }
    void write_ini(const std::string& text) {
        // Binary mode keeps the \r\n of the text as given on every platform. The stream is a
        // temporary, so the file is flushed and closed before the next statement reads it.
        std::ofstream(scratch.path() / "model_config.ini", std::ios::binary) << text;
    }
    // Replaces `from` by `to` in the file Get wrote.
    void edit_ini(const std::string& from, const std::string& to) {
        std::string text = ini();
        // Finds the first occurrence only. For a key that stands in several sections, the one
        // nearest the top of the file is edited, so a later one needs its own search, as the
        // minor_version case does.
        const auto at = text.find(from);
        // A failed ASSERT leaves this helper but not the test that called it: the file then stays
        // unedited and the test runs on with a failure recorded.
        ASSERT_NE(at, std::string::npos) << from << "\n" << text;
        text.replace(at, from.size(), to);
        write_ini(text);
    }
    // The assertion covers the click alone. Whether the Get itself succeeded has to be read from
    // last_outcome() or the memo.
    void get() { ASSERT_TRUE(form->click("btn_get_model_cfg")); }
    void set() {
        // Drops what the start and any Get exchanged, so that dev_info_writes(), exchanges() and
        // expect_nothing_written() judge this Set alone.
        sim->clear_trace();
        ASSERT_TRUE(form->click("btn_set_model_cfg"));
    }
    // Calling back() on an empty list is undefined, so having no outcome reads as an empty string,
    // which simply fails the comparison.
    std::string last_outcome() { return outcomes().empty() ? std::string() : outcomes().back(); }
    // A Set (or restore) that failed, saying `logged`: neither header nor record went out.
    void expect_set_refused(const Bytes& before, const std::string& logged) {
        // Refused and failed Sets share this outcome line. The reason is in the memo, so `logged`
        // is what tells one refusal from another; it may be just a part of the message.
        EXPECT_EQ(last_outcome(), "Data is error.");
        EXPECT_TRUE(memo_has(logged)) << main_text();
        expect_nothing_written(before);
    }
    // Checks the trace as well as the memory, because a Set that rewrote the same bytes would
    // leave the record equal and still have written. `before` must be a copy taken ahead of the
    // command under test.
    void expect_nothing_written(const Bytes& before) {
        EXPECT_EQ(dev_info_writes(), 0u);
        EXPECT_TRUE(sim->trace().sets(kReportFwHdr).empty());
        EXPECT_EQ(record(), before);
    }
    // Tells whether a refusal came before the backup step. The folder outlives a new start()
    // within the same test, so a loop over cases has to remove it or expect it to be absent
    // throughout.
    bool has_backups() { return std::filesystem::exists(scratch.path() / "backups"); }
    // A Set with `count` stop requests from outside, raised just before its
    // first device-information chunk (report 11) goes out.
    void set_stopped_at_first_write(int count) {
        // Limits the requests to the first matching chunk, since the callback runs again for later
        // reports. It is checked at the end too: without that, a Set that never reached its first
        // write would pass as if it had been stopped there.
        bool raised = false;
        test::WatchedBackend stop(sim->backend(), [&](bool is_set, const std::uint8_t* report) {
            if (!is_set || report[0] != kReportDevInfo || raised) return;
            raised = true;
            // The count decides the kind of stop: one request lets the running write finish, a
            // second one aborts it.
            for (int i = 0; i < count; ++i) platform::request_stop();
        });
        // Declared after `stop`, so it is destroyed first and the previous backend is in place
        // again before the watcher goes away.
        platform::ScopedHidBackend use(stop);
        set();
        EXPECT_TRUE(raised);
    }
    // Only declared here because its body needs kAlgoBlock21 and version_keys(), which follow the
    // class.
    void start_case(const char* version, const char* more);
    // Every feature report exchanged since the trace was cleared.
    std::size_t exchanges() {
        // Counts both directions, so zero means the command ended without even asking the module
        // for anything.
        return sim->trace().of_kind(sim::TraceKind::set_feature).size() +
               sim->trace().of_kind(sim::TraceKind::get_feature).size();
    }
    // Builds the name from the vendor and product identifiers, the record version, the fixed
    // timestamp and an optional suffix. For example, "0x113" with "-2" gives
    // backups/1209-3008_model_config_v0x113_20261215-224614-2.bin below the scratch folder.
    std::filesystem::path backup_path(const char* version, const char* suffix = "") {
        return scratch.path() / "backups" /
               (std::string("1209-3008_model_config_v") + version + "_20261215-224614" + suffix + ".bin");
    }
    Bytes file_bytes(const std::filesystem::path& file) {
        const std::string text = test::read_text_file(file);
        return Bytes(text.begin(), text.end());
    }
    // Calls the console command directly, with no button involved. The saved file is read into
    // memory first, and the trace is cleared as in set(), so the same expectations work for both.
    bool restore(const std::filesystem::path& saved, ModelCfgSetOutcome* outcome = nullptr) {
        sim->clear_trace();
        return console::restore_model_cfg_command(*ui, file_bytes(saved), {}, outcome);
    }
    std::vector<ModelCfgChange> diff(bool* ok = nullptr) {
        std::vector<ModelCfgChange> changes;
        std::uint16_t version = 0;
        sim->clear_trace();
        const bool done =
            console::diff_model_cfg_command(*ui, scratch.path() / "model_config.ini", &changes, &version);
        // An empty list can mean "no change" or "could not compare"; `ok` is what separates the
        // two.
        if (ok) *ok = done;
        return changes;
    }

    test::ScratchDir scratch{"model-cfg-command"};
    std::filesystem::path previous_dir;
};

// A 40-byte text field holding `text`.
Bytes text_field(const char* text) {
    Bytes b(40, 0);
    // Puts one character in every second byte and leaves zeros between and behind: "X" becomes
    // 0x58, 0x00 and then 38 more zeros. The text may have at most 20 characters, and they must be
    // ASCII, or the field would overflow or hold something else.
    for (std::size_t i = 0; text[i]; ++i) b[2 * i] = static_cast<std::uint8_t>(text[i]);
    return b;
}

// Serves as scenario text and also as a marker: one test compares a case's pointer with this
// constant, so cases must name the constant and not repeat its text.
constexpr const char* kOldFirmware = R"("versions": {"normal": "2.0.0801.1"})";
// Not a scenario key: a version 0x103 record whose algorithm block has version 2.1.
constexpr const char* kAlgoBlock21 = "algo 2.1";

std::string version_keys(const char* version, const char* more = nullptr) {
    // Returns members of a JSON object without the outer braces, which is the form start() takes
    // here. version_keys("0x103") gives "model_config_version": "0x103", and `more` is appended
    // after a comma.
    std::string keys = std::string(R"("model_config_version": ")") + version + "\"";
    if (more) keys += std::string(", ") + more;
    return keys;
}

void ModelCfgCommandTest::start_case(const char* version, const char* more) {
    // Compares addresses, not text. The marker is no scenario key, so it must not reach start().
    if (more != kAlgoBlock21) {
        start(version_keys(version, more));
        return;
    }
    start(version_keys(version));
    // Patched after start(), which sets up the module this line changes. Offset 1026 in the record
    // shows up in the file as minor_version, so a Get now writes 0x01 there.
    module().state().device_info[dev_info_off::model_config + 1026] = 0x01;
}

TEST_F(ModelCfgCommandTest, GetSetGetLeavesTheModuleAndTheFileAsTheyWere) {
    struct Case {
        const char* version;
        // May be null for the module's defaults, which is why it is tested before being streamed
        // into the trace text below.
        const char* more;
        // What the record holds after Get and Set, from what it held before.
        Bytes (*after)(const Bytes&);
    };
    const auto same = [](const Bytes& b) { return b; };
    const Case cases[] = {
        // The older writer takes a 0x101 record's 305 bytes and sends 0xFF behind them.
        {"0x101", kOldFirmware,
         [](const Bytes& b) {
             // Expected result for the older writer: bytes 0 to 304 stay, and bytes 305 to 4095
             // become 0xFF, whatever the module held there.
             Bytes out(b.begin(), b.begin() + 305);
             out.resize(4096, 0xFF);
             return out;
         }},
        // The newer one sends the record's 305 bytes; the module keeps the rest.
        {"0x101", nullptr, same},
        // Sent in its transmitted form, kept in the module's own layout.
        {"0x102", R"("device_version": "0x00010004")", same},
        {"0x103", nullptr, same},
        {"0x112", nullptr, same},
        {"0x113", nullptr, same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + (c.more ? c.more : ""));
        start(version_keys(c.version, c.more));
        // Two cases share version 0x101 and the timestamp is fixed. With the first backup still
        // there, the second would be named with "-2", and backup_path() would then read the wrong
        // case's file.
        std::filesystem::remove_all(scratch.path() / "backups");
        const Bytes before = record();
        get();
        EXPECT_EQ(last_outcome(), "Generate model configuration File OK!\r\n");
        const std::string file = ini();
        set();
        EXPECT_EQ(last_outcome(), "Set model configuration File OK!\r\n") << main_text();
        EXPECT_EQ(record(), c.after(before));
        EXPECT_EQ(main_text().find("[Warning]"), std::string::npos) << main_text();
        // An unchanged record would also result from a Set that sent nothing; this rules that out.
        EXPECT_GT(dev_info_writes(), 0u);
        // The backup holds the record as it was.
        EXPECT_EQ(file_bytes(backup_path(c.version)), before);
        // The 0xFF bytes now stand where that record's later sections are read from, so a second
        // Get would rightly produce a different file.
        if (c.more == kOldFirmware) continue;
        get();
        EXPECT_EQ(ini(), file);
    }
}

TEST_F(ModelCfgCommandTest, Version0x100IsShownButCannotBeWritten) {
    start(version_keys("0x100"));
    const Bytes before = record();
    get();
    EXPECT_EQ(last_outcome(), "Generate model configuration File OK!\r\n");
    // Get still works for this version, but its file lacks the panel mapping section. The refusal
    // that follows comes from the Set, not from a missing file.
    EXPECT_EQ(ini().find("Panel Mapping"), std::string::npos);
    set();
    expect_set_refused(before, "Fail to set the model configuration.\n");
}

TEST_F(ModelCfgCommandTest, AnEditedKeyReachesExactlyItsField) {
    struct Case {
        const char* version;
        const char* more;
        const char* from;
        const char* to;
        // Counted from the first byte of the record, as in record(), not from the start of the
        // device information area.
        std::size_t offset;
        Bytes bytes;
    };
    // Numbers are stored low byte first: 0x4321 becomes 21 43, and 1.25 as a float is 0x3FA00000,
    // so 00 00 A0 3F. Arrays are addressed by element size: UE_Param starts at 325 with 4 bytes an
    // element, so index 4 is at 341, and -2 there is FE FF FF FF. The sensor table starts at 222,
    // also 4 bytes an entry, so entry 12 is at 270, where the third byte carries the 99.
    const Case cases[] = {
        {"0x112", nullptr, "SerialNumber=0x1234", "SerialNumber=0x4321", 9, {0x21, 0x43}},
        {"0x101", nullptr, "TimeDelay=500", "TimeDelay=0x0102", 12, {0x02, 0x01}},
        {"0x113", nullptr, "UE_Param[4]=-5", "UE_Param[4]=-2", 325 + 16, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"0x113", nullptr, "model_name=SIM-MODEL", "model_name=X", 105, text_field("X")},
        {"0x103", nullptr, "bcdDevice=0x0203", "bcdDevice=0x0304", 8, {0x04, 0x03}},
        {"0x103",
         nullptr,
         "cam1_l_touch_thrd=enable,41",
         "cam1_l_touch_thrd=disable,99",
         222 + 4 * 12,
         {0x02, 0x10, 99, 0x7f}},
        {"0x103", nullptr, "x_real_dim=+5.0000000000e-01", "x_real_dim=1.25", 1028, {0x00, 0x00, 0xA0, 0x3F}},
        {"0x102",
         R"("device_version": "0x00010004")",
         "led_delay_us=300",
         "led_delay_us=1234",
         211,
         {0xD2, 0x04}},
        {"0x102",
         R"("device_version": "0x00010004")",
         "cam2_flip=enable,3",
         "cam2_flip=disable,1",
         222 + 4 * 32,
         {0x24, 0x08, 0x01, 0x03}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.to);
        start(version_keys(c.version, c.more));
        const Bytes before = record();
        get();
        edit_ini(c.from, c.to);
        set();
        EXPECT_EQ(last_outcome(), "Set model configuration File OK!\r\n") << main_text();
        Bytes expected = before;
        // Lays the few expected bytes over the old record. Comparing all 4096 bytes afterwards
        // catches a write to a neighbouring field as well as a missing one.
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.offset));
        EXPECT_EQ(record(), expected);
    }
}

TEST_F(ModelCfgCommandTest, ARejectedFileLeavesTheModuleUntouched) {
    struct Case {
        const char* version;
        const char* from;
        const char* to;
        const char* logged;
    };
    // The line numbers in these messages count from 1 in the file that Get wrote, so a key added
    // to or removed from that file shifts them. The cases cover a number reserved for "missing",
    // an empty value, text that is not a whole number, a number too large for 16 bits, a misspelt
    // word and a key that is gone.
    const Case cases[] = {
        {"0x112", "Product=1", "Product=255",
         "[Error] model_config.ini, line 7: [Customer] Product=255 is not taken: Product takes a whole "
         "number from "
         "0 to 255, decimal or 0x hex, other than 255 (which stands for a missing value).\r\n"},
        {"0x113", "Width=32767", "Width=9999",
         "[Error] model_config.ini, line 14: [Resolution] Width=9999 is not taken: Width takes a whole "
         "number from 0 "
         "to 4294967295, decimal or 0x hex, other than 9999 (which stands for a missing value).\r\n"},
        {"0x112", "Product=1", "Product=", "[Error] Customer / Product is missing or not accepted.\n"},
        // Values the record would hold as others: read as 3, cut to 4464, read as "disable".
        {"0x103", "led_delay_us=300", "led_delay_us=3x0",
         "[Error] model_config.ini, line 14: [model configuration] led_delay_us=3x0 is not taken: "
         "led_delay_us takes "
         "a whole number from 0 to 65535, decimal or 0x hex.\r\n"},
        {"0x102", "resolutionX=4095", "resolutionX=70000",
         "[Error] model_config.ini, line 16: [model configuration] resolutionX=70000 is not taken: "
         "resolutionX takes "
         "a whole number from 0 to 65535, decimal or 0x hex.\r\n"},
        {"0x103", "cam0_flip=enable,1", "cam0_flip=enabel,1",
         "[Error] model_config.ini, line 51: [sensor dsp] cam0_flip=enabel,1 is not taken: cam0_flip takes "
         "enable,N "
         "or disable,N with N from 0 to 3.\r\n"},
        {"0x101", "serial_num2=SN000001", "serial_num2=N/A",
         "[Error] Model Information / serial_num2 is missing or not accepted.\n"},
        {"0x103", "minor_version=0x00\r\n", "", "[Error] Missing minor_version in ALGO_PARAM.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        start(version_keys(c.version));
        const Bytes before = record();
        get();
        if (std::string(c.from).starts_with("minor_version")) {
            // The head key of the algorithm section, not the model configuration's.
            std::string text = ini();
            // Searching from the section header onwards skips an earlier minor_version. The
            // replaced text includes its \r\n, so the whole line disappears and no empty line is
            // left.
            const auto section = text.find("[algorithm paramter]");
            text.replace(text.find(c.from, section), std::string(c.from).size(), c.to);
            write_ini(text);
        } else {
            edit_ini(c.from, c.to);
        }
        set();
        expect_set_refused(before, c.logged);
        // The folder is not cleaned between cases, so this also shows that none of the earlier
        // rejections made a backup.
        EXPECT_FALSE(has_backups());
    }
}

TEST_F(ModelCfgCommandTest, AFileThatFitsNothingIsRefusedAndSaysWhy) {
    const std::string layout1 = "[Public]\r\nVersion=1.19\r\nVID=0x1209\r\n[Customer]\r\nProduct=1\r\n";
    // The two samples stand for the two families of files: 0x101, 0x112 and 0x113 records use
    // sections such as Public and Customer, while 0x102 and 0x103 records use model configuration
    // and sensor dsp.
    const std::string layout2 =
        "[model configuration]\r\nbcdDevice=0x0001\r\n[sensor dsp]\r\ncam0_flip=disable,0\r\n";
    struct Case {
        const char* what;
        const char* version;
        std::string file;
        std::string logged;
        // True where the file's content alone settles it. The other refusals name the module's
        // record version, so the module has to be asked first.
        bool before_any_exchange;
    };
    const std::string path = "model_config.ini";  // the console's file, in the current folder
    // In the binary case the literal is split after \x7f because the E of ELF is itself a hex
    // digit and would be read as part of the escape. The explicit length is needed because the
    // data holds zero bytes: 10 bytes of binary and the 8 of "[Public]" make 18.
    const Case cases[] = {
        {"empty", "0x103", "", "[Error] " + path + " is not a model configuration file: it is empty.", true},
        {"binary", "0x113",
         std::string("\x7f"
                     "ELF\x02\x01\x01\x00\x00\x00[Public]\n",
                     18),
         "[Error] " + path + " is not a model configuration file: it holds binary data, not text.", true},
        {"text without a section", "0x102", "VID=0x1209\r\nthis is not a model configuration\r\n",
         "[Error] " + path + " is not a model configuration file: it has no [section] line.", true},
        {"the other layout's sections", "0x103", layout1,
         "[Error] " + path +
             " does not fit the module's record (version 0x103): it has none of the sections "
             "\"model configuration\", \"sensor dsp\", \"algorithm paramter\"; its sections are \"Public\", "
             "\"Customer\". Nothing was written to the module.",
         false},
        {"the other layout's sections", "0x102", layout1,
         "it has none of the sections \"model configuration\", \"sensor dsp\"; its sections are \"Public\"",
         false},
        {"the other layout's sections", "0x113", layout2,
         "[Error] " + path +
             " does not fit the module's record (version 0x113): it has none of the sections "
             "\"Public\", \"Customer\", \"Model Information\"",
         false},
        {"another program's file", "0x112", "[Settings]\r\nfoo=1\r\n", "its sections are \"Settings\"",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.version);
        // The device version is given for all cases so that the 0x102 one cannot be refused for
        // want of an algorithm block and has to fail on its file.
        start(version_keys(c.version, R"("device_version": "0x00010004")"));
        const Bytes before = record();
        write_ini(c.file);
        set();
        if (c.before_any_exchange) {
            EXPECT_EQ(exchanges(), 0u);
        }
        expect_set_refused(before, c.logged);
        EXPECT_FALSE(has_backups());
    }
}

TEST_F(ModelCfgCommandTest, SetWithoutAFileWritesNothing) {
    start();
    set();
    EXPECT_EQ(last_outcome(), "Data is error.");
    EXPECT_TRUE(memo_has("Fail to open the file [model_config.ini]")) << main_text();
    EXPECT_EQ(dev_info_writes(), 0u);
}

TEST_F(ModelCfgCommandTest, Layout2WarnsWhereTheFileSaysWhatTheModuleWillNotGet) {
    start(version_keys("0x102", R"("device_version": "0x00010003")"));
    const Bytes before = record();
    get();
    const std::string file = ini();
    EXPECT_NE(file.find("[model configuration]"), std::string::npos);
    EXPECT_NE(file.find("[sensor dsp]"), std::string::npos);
    // A version 0x102 file has no algorithm section to begin with, so the one added below can only
    // come from a user.
    EXPECT_EQ(file.find("[algorithm paramter]"), std::string::npos);

    // An algorithm section is not carried by the transmitted form: said, not dropped silently.
    write_ini(file + "[algorithm paramter]\r\nx_real_dim=7\r\n");
    set();
    EXPECT_EQ(last_outcome(), "Set model configuration File OK!\r\n");
    EXPECT_TRUE(
        memo_has("[Warning] The algorithm paramter section is not sent to a version 0x102 module.\n"));
    EXPECT_EQ(record(), before);  // x_real_dim as the module had it

    // A file without the sensor section keeps the module's table, for 0x102 and 0x103 alike.
    for (const char* version : {"0x102", "0x103"}) {
        SCOPED_TRACE(version);
        start(version_keys(version, R"("device_version": "0x00010003")"));
        const Bytes module = record();
        get();
        const std::string whole = ini();
        // Cuts from the sensor section to the end of the text, then puts the algorithm section
        // back if there is one. A 0x102 file has none, so the search gives npos and nothing is
        // added.
        std::string text = whole.substr(0, whole.find("[sensor dsp]"));
        if (const auto algo = whole.find("[algorithm paramter]"); algo != std::string::npos)
            text += whole.substr(algo);
        write_ini(text);
        set();
        EXPECT_EQ(last_outcome(), "Set model configuration File OK!\r\n");
        EXPECT_TRUE(memo_has("[Warning] Missing sensor dsp: the module's sensor settings are kept.\n"));
        EXPECT_EQ(record(), module);
    }
}

TEST_F(ModelCfgCommandTest, Version0x102NeedsADeviceVersionWithABlock) {
    // Two ways to be left without a usable device version: one that has no block, and a module
    // that refuses to tell it. Get works without it, while Set needs it to build what a 0x102
    // module is sent.
    for (const char* more :
         {R"("device_version": "0x00020003")", R"("faults": {"refuse_device_version": true})"}) {
        SCOPED_TRACE(more);
        start(version_keys("0x102", more));
        const Bytes before = record();
        get();
        set();
        expect_set_refused(before, "Fail to set the model configuration.\n");
    }
}

TEST_F(ModelCfgCommandTest, Version0x113AlsoSavesTheRawRecord) {
    start(version_keys("0x113"));
    get();
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes.at(0).text, "Txt2Bin success.");
    const std::string bin = test::read_text_file(scratch.path() / "model_config.bin");
    // The .bin file is the record as the module holds it, byte for byte, not a second rendering of
    // the text.
    EXPECT_EQ(Bytes(bin.begin(), bin.end()), record());

    // A raw record that cannot be written: the text file stays, no OK line.
    std::filesystem::remove(scratch.path() / "model_config.bin");
    // A folder under the same name makes opening the file for writing fail without touching
    // permissions.
    std::filesystem::create_directory(scratch.path() / "model_config.bin");
    ui->boxes.clear();
    // The outcome list keeps growing over a test, so "no OK line" is checked by its length staying
    // the same.
    const auto outcomes_before = outcomes().size();
    get();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes.at(0).text, "Can't write calib data!");
    EXPECT_EQ(outcomes().size(), outcomes_before);
    EXPECT_NE(ini().find("[UE_Param]"), std::string::npos);
}

TEST_F(ModelCfgCommandTest, GetShowsTheFileInTheModelConfigWindow) {
    start(version_keys("0x112"));
    auto& window = ui->recorder(console::Window::model_config);
    // This line must be gone after the Get; the comparison with the whole file below would fail if
    // the window had only been appended to.
    window.append_line("old");
    get();
    EXPECT_EQ(ui->model_config_shown, 1);
    EXPECT_EQ(window.text(), ini());  // one line of the window per line of the file

    // Nothing written: the window keeps what it showed, the previous file stays as it was.
    window.append_line("shown before");
    const std::string shown = window.text();
    const std::string previous = ini();
    // Looking for the definition in the scratch folder makes the Get fail before it has any text
    // to show or save.
    platform::set_program_dir(scratch.path());  // no definition file there
    get();
    // The window is brought up on a failed Get as well; only its content is left alone.
    EXPECT_EQ(ui->model_config_shown, 2);
    EXPECT_EQ(window.text(), shown);
    EXPECT_TRUE(memo_has("Fail to load the model configuration definition.\n"));
    EXPECT_EQ(last_outcome(), "Fail to get model configuration.\r\n");
    EXPECT_EQ(ini(), previous);
}

TEST_F(ModelCfgCommandTest, WithoutAModuleNothingHappens) {
    start_scenario(R"({"devices": []})");
    // A usable file is put in place so that the Set cannot fail for lack of one, and so that a Get
    // which wrote something would be noticed.
    write_ini("[Public]\r\nVID=0x1209\r\n");
    for (const char* button : {"btn_get_model_cfg", "btn_set_model_cfg", "bin2txt"}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(form->click(button));
        EXPECT_EQ(last_outcome(), "Fail to get model config.\r\n");
        // With no module there is an outcome line but no log entry, and the checks after the loop
        // show that no window or dialog opened either.
        EXPECT_EQ(log_history(), "");
    }
    EXPECT_EQ(ui->model_config_shown, 0);
    EXPECT_TRUE(ui->dialogs.empty());
    EXPECT_EQ(ini(), "[Public]\r\nVID=0x1209\r\n");
}

TEST_F(ModelCfgCommandTest, SetStopsWhenTheRecordCannotBeRead) {
    start(R"("faults": {"reject": [{"report": 9, "direction": "get"}]})");
    // One section line is enough to get past the checks made on the file alone, so the Set goes on
    // to read the record and meets the fault.
    write_ini("[model configuration]\r\n");
    set();
    const auto& appended = ui->recorder(console::Window::main).appended;
    // Must be an ASSERT, since the next line indexes the entry before the last.
    ASSERT_GE(appended.size(), 2u);
    EXPECT_NE(appended[appended.size() - 2].find(" @ get_model_cfg_r156()\r\n"), std::string::npos);
    EXPECT_EQ(appended.back(), "Fail to get the model configuration.\n");
    EXPECT_EQ(dev_info_writes(), 0u);
    EXPECT_EQ(open_handles(), 0u);
}

TEST_F(ModelCfgCommandTest, ModuleFaultsEndInAReportedFailure) {
    struct Case {
        const char* faults;
        // Selects which command the fault is aimed at. A fault that hits reading ends the Get, and
        // one that hits writing or the check afterwards is seen only in a Set.
        bool get_fails;  // else Get succeeds and Set fails
        std::string logged;
    };
    const Case cases[] = {
        {R"({"model_config_repeat_chunk": 2})", true, "Fail to get the model configuration.\n"},
        {R"({"reject": [{"report": 8, "direction": "get"}]})", true,
         "Fail to find the appropriate function.\r\n"},
        {R"({"fail_checks": ["model_config"]})", false, "Check CRC error for MODEL CONFIG.\n"},
        {R"({"reject": [{"report": 11, "direction": "set"}]})", false,
         "Fail to set the model configuration.\n"},
        {R"({"drop_off_bus_at": {"report": 11, "count": 2, "for_good": true}})", false,
         "Fail to set the model configuration.\nThe module's record may be incomplete. Its record before "
         "this Set "
         "is in " +
             kModelCfgBackups + "1209-3008_model_config_v0x112_20261215-224614"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        // Started twice on purpose: a healthy module of the same version first, so that a Set case
        // has a valid file, then the module with the fault.
        start(version_keys("0x112"));
        get();
        ASSERT_EQ(last_outcome(), "Generate model configuration File OK!\r\n");
        start(version_keys("0x112", (std::string(R"("faults": )") + c.faults).c_str()));
        // The cases share one version and one timestamp, so a backup from an earlier case would
        // occupy the name this one is about to use.
        std::filesystem::remove_all(scratch.path() / "backups");
        if (c.get_fails) {
            // Removes the healthy module's file, so that its absence afterwards proves the failed
            // Get wrote none.
            std::filesystem::remove(scratch.path() / "model_config.ini");
            get();
            EXPECT_EQ(last_outcome(), "Fail to get model configuration.\r\n");
            EXPECT_FALSE(std::filesystem::exists(scratch.path() / "model_config.ini"));
        } else {
            set();
            EXPECT_EQ(last_outcome(), "Data is error.");
        }
        EXPECT_TRUE(memo_has(c.logged)) << main_text();
        // Handles must be closed on the failure paths too, including the one where the module
        // drops off the bus in the middle of a write.
        EXPECT_EQ(open_handles(), 0u);
    }
}

TEST_F(ModelCfgCommandTest, ThePlaceholderDefinitionsOnARealModule) {
    // A real module: the placeholder's names may label a Get, with a warning, but build no block.
    allow_placeholder_algo_param_def(false);
    // Joined as a path and not as text, so the separator matches the one in the logged message on
    // the platform at hand.
    const std::string def = (std::filesystem::path(KIV_BIN_DIR) / "algo_param_def.ini").string();
    start(version_keys("0x103"));
    get();
    EXPECT_EQ(last_outcome(), "Generate model configuration File OK!\r\n");
    EXPECT_NE(ini().find("x_real_dim=+5.0000000000e-01"), std::string::npos);
    EXPECT_TRUE(
        memo_has("[Warning] The parameter names of the algorithm paramter section are placeholders, not "
                 "the product's: " +
                 def + " is the program's generated placeholder."))
        << main_text();

    // Version 0x102 behaves the other way round from 0x103: its file shows no algorithm names, so
    // Get has nothing to warn about, but its Set must send a block built from the definitions and
    // is refused.
    start(version_keys("0x102", R"("device_version": "0x00010004")"));
    const Bytes before = record();
    get();
    EXPECT_EQ(last_outcome(), "Generate model configuration File OK!\r\n");
    EXPECT_FALSE(memo_has("[Warning] The parameter names"));  // no algorithm section in a 0x102 file
    set();
    expect_set_refused(
        before,
        "are the program's placeholder, not the product's: a version 0x102 module would get an "
        "algorithm block built from guessed names. Put the product's algo_param_def.ini beside "
        "the program, in " +
            std::string(KIV_BIN_DIR) + ", and run the Set again.");
    EXPECT_FALSE(has_backups());
}

TEST_F(ModelCfgCommandTest, EverySetFirstSavesTheModulesRecord) {
    start(version_keys("0x113"));
    const Bytes before = record();
    get();
    edit_ini("SerialNumber=0x1234", "SerialNumber=0x4321");
    set();
    EXPECT_EQ(last_outcome(), "Set model configuration File OK!\r\n");
    EXPECT_TRUE(memo_has("The module's record before this Set is saved in " + kModelCfgBackups +
                         "1209-3008_model_config_v0x113_20261215-224614.bin.\r\n"))
        << main_text();
    EXPECT_EQ(file_bytes(backup_path("0x113")), before);
    // The record after the first Set is what the second Set finds, so it is the expected content
    // of the second backup.
    const Bytes edited = record();
    set();
    EXPECT_EQ(file_bytes(backup_path("0x113", "-2")), edited);  // never over an earlier backup

    // No backup, no Set: a file where the folder should be.
    std::filesystem::remove_all(scratch.path() / "backups");
    // A plain file named backups keeps the folder from being made. The Set must then give up
    // before its first write, leaving the module with `edited`.
    std::ofstream(scratch.path() / "backups") << "not a folder";
    set();
    expect_set_refused(edited,
                       "[Error] The module's record could not be saved before the Set, so nothing was "
                       "written: cannot make the backup folder backups");
}

TEST_F(ModelCfgCommandTest, ABackupRestoresTheRecordByteForByte) {
    struct Case {
        const char* version;
        const char* more;
        const char* from;
        const char* to;
    };
    // 0x103 with an algorithm block of version 2.1: the Set restamps it 2.0, the restore gives 2.1 back.
    const Case cases[] = {
        {"0x101", nullptr, "TimeDelay=500", "TimeDelay=7"},
        {"0x102", R"("device_version": "0x00010003")", "cam1_nf_dark=enable,5", "cam1_nf_dark=disable,9"},
        {"0x103", kAlgoBlock21, "bcdDevice=0x0203", "bcdDevice=0x0999"},
        {"0x112", nullptr, "Height=1080", "Height=1081"},
        {"0x113", nullptr, "UE_Param[0]=-45", "UE_Param[0]=45"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        start_case(c.version, c.more);
        // A clean folder fixes the numbering within a case: the Set takes the plain name and the
        // restore that follows takes "-2".
        std::filesystem::remove_all(scratch.path() / "backups");
        const Bytes before = record();
        get();
        edit_ini(c.from, c.to);
        set();
        ASSERT_EQ(last_outcome(), "Set model configuration File OK!\r\n") << main_text();
        // Makes sure the Set really changed something; otherwise a restore that did nothing would
        // pass the comparison below.
        ASSERT_NE(record(), before);

        ModelCfgSetOutcome outcome;
        EXPECT_TRUE(restore(backup_path(c.version), &outcome)) << main_text();
        EXPECT_EQ(last_outcome(), "Set model configuration File OK!\r\n");
        EXPECT_EQ(record(), before);
        // The restore took its own backup of what it wrote over.
        EXPECT_EQ(outcome.backup,
                  std::filesystem::path("backups") /
                      ("1209-3008_model_config_v" + std::string(c.version) + "_20261215-224614-2.bin"));
    }
}

TEST_F(ModelCfgCommandTest, ARestoreChecksTheSavedRecordFirst) {
    start(version_keys("0x113"));
    const Bytes before = record();
    struct Case {
        const char* what;
        Bytes saved;
        const char* logged;
    };
    Bytes other_version = before;
    // Byte 2 is the low byte of the version, so 0x113 becomes 0x112 and the rest of the record
    // stays valid.
    other_version[2] = 0x12;
    Bytes other_length = before;
    // The first two bytes hold the length, low byte first: 0x31, 0x01 is 0x0131, which is 305
    // instead of 4096.
    other_length[0] = 0x31;
    other_length[1] = 0x01;
    // Size is judged first, then version and length against the module's current record. The
    // 4095-byte case is a single byte short, so a check for "roughly the right size" would not do.
    const Case cases[] = {
        {"short", Bytes(before.begin(), before.begin() + 4095),
         "[Error] The saved record is 4095 bytes; a model configuration record saved as read has 4096."},
        {"another version", other_version,
         "[Error] The saved record (version 0x112, length 4096) does not fit the module's record (version "
         "0x113, "
         "length 4096). Nothing was written."},
        {"another length", other_length, "(version 0x113, length 305) does not fit the module's record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the trace by hand because this loop calls the command itself and does not go
        // through restore().
        sim->clear_trace();
        EXPECT_FALSE(console::restore_model_cfg_command(*ui, c.saved, {}, nullptr));
        expect_set_refused(before, c.logged);
    }
    EXPECT_FALSE(has_backups());
}

TEST_F(ModelCfgCommandTest, DiffNamesExactlyWhatASetWouldChange) {
    struct Edit {
        const char* from;
        const char* to;
    };
    struct Case {
        const char* version;
        const char* more;
        std::vector<Edit> edits;
        // In the order of the file, with the keys a Set ignores after the real changes. An entry
        // lists section, key, the module's value and the file's value; one that also says false
        // and gives a reason is a key that would not be written.
        std::vector<ModelCfgChange> changes;
    };
    // Values are compared by meaning, not by spelling: VID=0X1209 for vid=0x1209 is no change, and
    // of the two repeated PID lines only the one with 0x3009 is reported. The new value is shown
    // the way Get would print it, so x_real_dim=2 appears as +2.0000000000e+00.
    const Case cases[] = {
        // An unedited file changes nothing.
        {"0x113", nullptr, {}, {}},
        {"0x102", R"("device_version": "0x00010004")", {}, {}},
        {"0x103", nullptr, {}, {}},
        // Edits, in the file's order; keys a Set never reads change nothing, and are named after the changes.
        {"0x113",
         nullptr,
         {{"UE_Param[4]=-5", "UE_Param[4]=-2"}, {"PID=0x3008", "PID=0x3009"}, {"novline=12", "novline=13"}},
         {{"Public", "PID", "0x3008", "0x3009"},
          {"UE_Param", "UE_Param[4]", "-5", "-2"},
          {"Exposure time", "novline", "12", "13", false, "a Set keeps the module's value, 12"}}},
        // A key given again further down is never read: named when its value is another.
        {"0x113",
         nullptr,
         {{"PID=0x3008", "PID=0x3008\r\nPID=0x3009\r\npid=0X3008"}},
         {{"Public", "PID", "0x3008", "0x3009", false,
           "line 4 gives the key first, and only that line is read"}}},
        // The identifiers of a layout-2 record are shown but never written; a key no record has is named too.
        {"0x103",
         nullptr,
         {{"pid=0x3008", "pid=0x3002\r\npdi=0x3002"}, {"vid=0x1209", "VID=0X1209"}},
         {{"model configuration", "pid", "0x3008", "0x3002", false, "a Set keeps the module's value, 0x3008"},
          {"model configuration", "pdi", "", "0x3002", false,
           "the file of a version 0x103 record has no such key"}}},
        {"0x103",
         nullptr,
         {{"cam2_flip=enable,3", "cam2_flip=disable,3"},
          {"x_real_dim=+5.0000000000e-01", "x_real_dim=2"},
          {"model_name=SIM-MODEL", "model_name=OTHER"}},
         {{"model configuration", "model_name", "SIM-MODEL", "OTHER"},
          {"sensor dsp", "cam2_flip", "enable,3", "disable,3"},
          {"algorithm paramter", "x_real_dim", "+5.0000000000e-01", "+2.0000000000e+00"}}},
        // A version 0x102 Set sends no algorithm section: its edit changes nothing.
        {"0x102",
         R"("device_version": "0x00010004")",
         {{"resolutionX=4095", "resolutionX=2048"}},
         {{"model configuration", "resolutionX", "4095", "2048"}}},
        // What the Set itself changes shows too: the restamped algorithm block version of 0x103 ...
        {"0x103", kAlgoBlock21, {}, {{"algorithm paramter", "minor_version", "0x01", "0x00"}}},
        // ... and the older firmware's 0xFF behind the 305 bytes of a 0x101 record ("?": a float of
        // all bits set, whatever its text).
        {"0x101",
         kOldFirmware,
         {},
         {{"Panel Mapping Information", "delta_x", "1.5", "?"},
          {"Panel Mapping Information", "delta_y", "-2.25", "?"},
          {"Panel Mapping Information", "gain_x", "1.25", "?"},
          {"Panel Mapping Information", "gain_y", "0.75", "?"},
          {"Factory Mode Information", "factory_mode", "5a", "ffffffff"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.edits.size()) + " edits");
        start_case(c.version, c.more);
        const Bytes before = record();
        get();
        // Applied one after another to the same file, so a later edit must search for text that
        // the earlier ones left in place.
        for (const Edit& e : c.edits) edit_ini(e.from, e.to);
        bool ok = false;
        const std::vector<ModelCfgChange> changes = diff(&ok);
        EXPECT_TRUE(ok) << main_text();
        // Has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(changes.size(), c.changes.size());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            EXPECT_EQ(changes[i].section, c.changes[i].section) << i;
            EXPECT_EQ(changes[i].key, c.changes[i].key) << i;
            EXPECT_EQ(changes[i].module, c.changes[i].module) << i;
            EXPECT_EQ(changes[i].written, c.changes[i].written) << i;
            EXPECT_EQ(changes[i].why, c.changes[i].why) << i;
            // A float with all bits set is not a number, and its printed text differs between C
            // libraries, so only the other fields of such an entry are compared.
            if (c.changes[i].file != "?") {
                EXPECT_EQ(changes[i].file, c.changes[i].file) << i;
            }
        }
        // Comparing reads the module but must not write to it, and it must not leave a backup
        // behind.
        expect_nothing_written(before);
        EXPECT_FALSE(has_backups());
    }
}

TEST_F(ModelCfgCommandTest, StopRequestsNeverLeaveAHalfWrittenRecordUnsaid) {
    start(version_keys("0x113"));
    const Bytes before = record();
    get();
    edit_ini("SerialNumber=0x1234", "SerialNumber=0x4321");
    // What the record should be once the edited file is written: the serial number 0x4321 at
    // offset 9, low byte first.
    Bytes edited = before;
    edited[9] = 0x21;
    edited[10] = 0x43;

    // A first request before the first write: the Set ends there.
    platform::request_stop();
    set();
    // The request was already standing when the button was clicked, so the Set meets it before
    // anything has gone out.
    expect_set_refused(
        before,
        "Stopped on request before the first write: nothing was written, the module's record is "
        "as it was.\r\n");
    platform::clear_stop();

    // A first request once writing began: the write and its check finish.
    set_stopped_at_first_write(1);
    EXPECT_EQ(last_outcome(), "Set model configuration File OK!\r\n") << main_text();
    EXPECT_EQ(record(), edited);
    // Finishing the Set does not use up the request. It stays at this level until cleared, and the
    // next Set would otherwise stop at once.
    EXPECT_EQ(platform::stop_level(), platform::StopLevel::at_safe_point);
    platform::clear_stop();

    // A second request aborts the write: the outcome says what may be left and how to undo it.
    edit_ini("SerialNumber=0x4321", "SerialNumber=0x5555");
    // The suffix is "-2" because only the Set that completed has saved a backup so far; the one
    // stopped before writing left none. The path is relative, as the console prints it.
    const std::filesystem::path backup =
        std::filesystem::path("backups") / backup_path("0x113", "-2").filename();
    set_stopped_at_first_write(2);
    EXPECT_EQ(last_outcome(), "Data is error.");
    EXPECT_TRUE(memo_has("Stopped: the work was aborted.\r\n")) << main_text();
    EXPECT_TRUE(memo_has("The module's record may be incomplete. Its record before this Set is in " +
                         backup.string() + "; `kivtool model-config set --raw " + backup.string() +
                         "` writes it back.\r\n"))
        << main_text();
    // The header went out, the record did not: they no longer agree.
    EXPECT_EQ(record(), edited);
    const auto& area = module().state().device_info;
    // The header keeps a CRC-32 of the 4096-byte record at offset 64 of the device information. It
    // is sent ahead of the record, so an abort in between leaves the new checksum over the old
    // bytes.
    EXPECT_NE(codec::get_u32le(area, 64), calc_crc32(record().data(), 4096));
    platform::clear_stop();
    EXPECT_TRUE(restore(scratch.path() / backup)) << main_text();
    EXPECT_EQ(record(), edited);
    // The record's bytes were already right before the restore, so this is the check that shows
    // what it repaired: header and record agree again. The stop requests had to be cleared first,
    // or the restore would have been stopped as well.
    EXPECT_EQ(codec::get_u32le(module().state().device_info, 64), calc_crc32(record().data(), 4096));
}

// What Get and Set cost against the simulated module: feature reports and
// virtual time (the console's log pauses 100 ms after every message), and the
// real time the files take.
TEST_F(ModelCfgCommandTest, WhatAGetAndASetCost) {
    for (const char* version : {"0x103", "0x113"}) {
        start(version_keys(version));
        sim->clear_trace();
        // Two clocks are read: the simulated one, which the console's pauses move forward without
        // real waiting, and the machine's own, which shows what the work on the files takes.
        std::uint64_t t0 = clock.now_ms();
        auto real0 = std::chrono::steady_clock::now();
        get();
        const std::size_t get_reports = sim->trace().entries.size();
        const std::uint64_t get_ms = clock.now_ms() - t0;
        const double get_real =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - real0).count();

        t0 = clock.now_ms();
        real0 = std::chrono::steady_clock::now();
        set();
        // set() clears the trace itself, so this number does not include the Get. The record
        // accounts for five of the writes: four chunks of 1016 bytes make 4064, and the last
        // carries the remaining 32.
        const std::size_t set_reports = sim->trace().entries.size();
        const std::uint64_t set_ms = clock.now_ms() - t0;
        const double set_real =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - real0).count();
        // The header, the version string and the 4096-byte record in chunks of at most 1016 bytes.
        EXPECT_EQ(dev_info_writes(), 1u + 1u + 5u);
        // The timings are printed and not asserted, since real time depends on the machine. The
        // casts are there because the width behind std::uint64_t differs between platforms while
        // %llu expects unsigned long long.
        std::printf(
            "Model configuration %s: Get %zu feature reports, %llu ms virtual, %.3f s real; "
            "Set %zu feature reports, %llu ms virtual, %.3f s real\n",
            version, get_reports, static_cast<unsigned long long>(get_ms), get_real, set_reports,
            static_cast<unsigned long long>(set_ms), set_real);
    }
}

}  // namespace
}  // namespace kiv
