// "Get Model Config" and "Set Model Config" end to end on the simulated
// module, through the main window's buttons: the files they write, what the
// module holds afterwards, and what the trace shows was sent.
#include "console/model_cfg_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/bytes.hpp"
#include "config/algo_param.hpp"
#include "config/algo_param_pack.hpp"
#include "config/model_cfg_layout2.hpp"
#include "kivlib/dev_info.hpp"
#include "kivlib/device_control.hpp"
#include "kivtool_program_run.hpp"
#include "panel_fixture.hpp"
#include "platform/program_dir.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

class ModelCfgCommandTest : public test::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        previous_dir = std::filesystem::current_path();
        std::filesystem::current_path(scratch.path());
        platform::set_program_dir(KIV_BIN_DIR);
    }
    void TearDown() override {
        platform::set_program_dir({});
        // The old directory has to be restored before the scratch member is destroyed, since its
        // destructor removes the directory the process would otherwise still be in.
        std::filesystem::current_path(previous_dir);
        PanelTest::TearDown();
    }

    // Reads the simulated module's memory directly, without a feature report, so it leaves no
    // entry in the trace. The result is a copy: a record taken before a Set stays as it was.
    Bytes record() {
        const auto& area = module().state().device_info;
        return Bytes(area.begin() + dev_info_off::model_config, area.begin() + dev_info_off::model_config + 4096);
    }
    std::size_t dev_info_writes() { return sim->trace().sets(kReportDevInfo).size(); }
    std::string ini() { return test::read_text_file(scratch.path() / "model_config.ini"); }
    void write_ini(const std::string& text) {
        std::ofstream(scratch.path() / "model_config.ini", std::ios::binary) << text;
    }
    // Replaces `from` by `to` in the file Get wrote.
    void edit_ini(const std::string& from, const std::string& to) {
        std::string text = ini();
        const auto at = text.find(from);
        // A failed ASSERT leaves only this helper, with the file unchanged; the calling test goes
        // on. The replacement below touches the first occurrence only, so `from` must be unique or
        // come first in the file.
        ASSERT_NE(at, std::string::npos) << from << "\n" << text;
        text.replace(at, from.size(), to);
        write_ini(text);
    }
    void get() { ASSERT_TRUE(form->click("btn_get_model_cfg")); }
    // Clears the trace before the click, so that dev_info_writes() afterwards counts the reports
    // of this Set alone.
    void set() {
        sim->clear_trace();
        ASSERT_TRUE(form->click("btn_set_model_cfg"));
    }
    std::string last_outcome() { return outcomes().empty() ? std::string() : outcomes().back(); }

    // The bytes a version 0x102 module holds after it received `rec` in its
    // transmitted form with algorithm block 1.4, over what it held before.
    static Bytes transmitted_v14(const Bytes& rec_bytes) {
        kiv_model_cfg rec, tx;
        std::copy(rec_bytes.begin(), rec_bytes.end(), rec.bytes.begin());
        model_cfg_to_v102(tx, rec);
        // The algorithm block is packed from the full record, not from the converted one, into its
        // fixed range of the transmitted form.
        algo_param_pack_v14(std::span(tx.bytes).subspan<v102_tx_off::algo_block, kAlgoFixedBlockBytes>(),
                            algo_param_block_of(rec));
        Bytes out = rec_bytes;
        // Only the first kV102TxLength bytes are sent; behind them the module keeps what it held.
        std::copy_n(tx.bytes.begin(), kV102TxLength, out.begin());
        return out;
    }

    test::ScratchDir scratch{"model-cfg-command"};
    std::filesystem::path previous_dir;
};

// A 40-byte text field holding `text`.
Bytes text_field(const char* text) {
    // Each character takes two bytes, low byte first, and the rest stays zero: "X" gives 0x58,
    // 0x00 and 38 zeros. The text may have at most 20 characters, as nothing here checks the
    // length.
    Bytes b(40, 0);
    for (std::size_t i = 0; text[i]; ++i) b[2 * i] = static_cast<std::uint8_t>(text[i]);
    return b;
}

// Together with version 0x101 this firmware version selects the older writer, which fills the
// record behind its 305 bytes with 0xFF.
constexpr const char* kOldFirmware = R"("versions": {"normal": "2.0.0801.1"})";

// Builds the inside of a JSON object without its braces. "0x112" alone gives one key; `more` is
// put behind a comma and must itself be complete keys with values.
std::string version_keys(const char* version, const char* more = nullptr) {
    std::string keys = std::string(R"("model_config_version": ")") + version + "\"";
    if (more) keys += std::string(", ") + more;
    return keys;
}

TEST_F(ModelCfgCommandTest, AnUneditedRoundTripWritesTheModulesOwnRecordBack) {
    struct Case {
        const char* version;
        const char* more;
        // What the record holds after Get and Set, from what it held before.
        Bytes (*after)(const Bytes&);
    };
    // Captures nothing, so it converts to the plain function pointer that Case holds, as do the
    // lambda and the static member function in the table.
    const auto same = [](const Bytes& b) { return b; };
    const Case cases[] = {
        // The older writer takes 305 bytes and sends 0xFF behind them.
        {"0x101", kOldFirmware,
         [](const Bytes& b) {
             // Keeps 305 bytes and appends 3791 of 0xFF to reach the full 4096.
             Bytes out(b.begin(), b.begin() + 305);
             out.resize(4096, 0xFF);
             return out;
         }},
        // The newer one sends the record's 305 bytes; the module keeps the rest.
        {"0x101", nullptr, same},
        {"0x102", R"("device_version": "0x00010004")", transmitted_v14},
        {"0x103", nullptr, same},
        {"0x112", nullptr, same},
        {"0x113", nullptr, same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + (c.more ? c.more : ""));
        start(version_keys(c.version, c.more));
        // Taken after start(), as each case has a module and a record of its own.
        const Bytes before = record();
        get();
        EXPECT_EQ(last_outcome(), "Generate model configuration File OK!\r\n");
        set();
        EXPECT_EQ(last_outcome(), "Set model configuration File OK!\r\n") << main_text();
        EXPECT_EQ(record(), c.after(before));
        EXPECT_EQ(main_text().find("[Warning]"), std::string::npos) << main_text();
        // For the cases that expect an unchanged record, the comparison above would also pass if
        // Set had sent nothing. This check rules that out.
        EXPECT_GT(dev_info_writes(), 0u);
    }
}

TEST_F(ModelCfgCommandTest, Version0x100IsShownButCannotBeWritten) {
    start(version_keys("0x100"));
    const Bytes before = record();
    get();
    EXPECT_EQ(last_outcome(), "Generate model configuration File OK!\r\n");
    EXPECT_EQ(ini().find("Panel Mapping"), std::string::npos);
    set();
    EXPECT_EQ(last_outcome(), "Data is error.");
    EXPECT_TRUE(memo_has("Fail to set the model configuration.\n"));
    // The refusal comes before the first write: the file from Get is there, but no device
    // information report is sent.
    EXPECT_EQ(dev_info_writes(), 0u);
    EXPECT_EQ(record(), before);
}

TEST_F(ModelCfgCommandTest, AnEditedKeyReachesExactlyItsField) {
    struct Case {
        const char* version;
        const char* more;
        const char* from;
        const char* to;
        std::size_t offset;
        Bytes bytes;
    };
    // Offsets are bytes in the record the module ends up with, and numbers are stored low byte
    // first. UE_Param[4] is the fifth 4-byte value from 325, hence 325 + 4 * 4, and -2.7 is cut to
    // -2, stored as FE FF FF FF. 1.25 is the float 0x3FA00000, and 1234 is 0x04D2, stored as D2
    // 04. TimeDelay shows that hexadecimal is accepted where Get wrote a decimal number.
    const Case cases[] = {
        {"0x112", nullptr, "SerialNumber=0x1234", "SerialNumber=0x4321", 9, {0x21, 0x43}},
        {"0x101", nullptr, "TimeDelay=500", "TimeDelay=0x0102", 12, {0x02, 0x01}},
        {"0x113", nullptr, "UE_Param[4]=-5", "UE_Param[4]=-2.7", 325 + 16, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"0x113", nullptr, "model_name=SIM-MODEL", "model_name=X", 105, text_field("X")},
        {"0x103", nullptr, "bcdDevice=0x0203", "bcdDevice=0x0304", 8, {0x04, 0x03}},
        {"0x103", nullptr, "cam1_l_touch_thrd=enable,41", "cam1_l_touch_thrd=disable,99", 222 + 4 * 12,
         {0x02, 0x10, 99, 0x7f}},
        {"0x103", nullptr, "x_real_dim=+5.0000000000e-01", "x_real_dim=1.25", 1028, {0x00, 0x00, 0xA0, 0x3F}},
        {"0x102", R"("device_version": "0x00010004")", "led_delay_us=300", "led_delay_us=1234", 211,
         {0xD2, 0x04}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.to);
        start(version_keys(c.version, c.more));
        const Bytes before = record();
        get();
        edit_ini(c.from, c.to);
        set();
        EXPECT_EQ(last_outcome(), "Set model configuration File OK!\r\n") << main_text();
        // A version 0x102 module ends up with the transmitted form, so the edited bytes are laid
        // over that form and the offset 211 counts in it. The whole record is compared, which also
        // catches a change to a neighbouring field.
        Bytes expected = std::string(c.version) == "0x102" ? transmitted_v14(before) : before;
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
    const Case cases[] = {
        {"0x112", "Product=1", "Product=255", "[Error] Customer / Product is missing or not accepted.\n"},
        {"0x113", "Width=32767", "Width=9999", "[Error] Resolution / Width is missing or not accepted.\n"},
        {"0x101", "serial_num2=SN000001", "serial_num2=N/A",
         "[Error] Model Information / serial_num2 is missing or not accepted.\n"},
        {"0x103", "minor_version=0x00\r\n", "", "[Error] Missing minor_version in ALGO_PARAM.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        start(version_keys(c.version));
        const Bytes before = record();
        get();
        if (std::string(c.version) == "0x103") {
            // The head key of the algorithm section, not the model configuration's.
            std::string text = ini();
            // The same key also stands earlier in the file, and edit_ini would hit that one.
            // Searching from the section's heading finds the right one, and as `from` includes the
            // line end, the whole line goes.
            const auto section = text.find("[algorithm paramter]");
            text.replace(text.find(c.from, section), std::string(c.from).size(), c.to);
            write_ini(text);
        } else {
            edit_ini(c.from, c.to);
        }
        set();
        EXPECT_EQ(last_outcome(), "Data is error.");
        EXPECT_TRUE(memo_has(c.logged)) << main_text();
        EXPECT_EQ(dev_info_writes(), 0u);
        // Not even a firmware header report may go out: the file is checked completely before Set
        // starts to write.
        EXPECT_TRUE(sim->trace().sets(kReportFwHdr).empty());
        EXPECT_EQ(record(), before);
    }
}

TEST_F(ModelCfgCommandTest, SetWithoutAFileWritesNothing) {
    start();
    set();
    EXPECT_EQ(last_outcome(), "Data is error.");
    EXPECT_TRUE(memo_has("Fail to open the file [model_config.ini]")) << main_text();
    EXPECT_EQ(dev_info_writes(), 0u);
}

TEST_F(ModelCfgCommandTest, Version0x102WarnsWhereTheFileSaysWhatTheModuleWillNotGet) {
    // The low half of the device version chooses the algorithm block: 0x00010003 leads to block
    // 1.3 here, 0x00010004 to block 1.4 in the tests above.
    start(version_keys("0x102", R"("device_version": "0x00010003")"));
    const Bytes before = record();
    get();
    const std::string file = ini();
    EXPECT_NE(file.find("[model configuration]"), std::string::npos);
    EXPECT_NE(file.find("[sensor dsp]"), std::string::npos);
    EXPECT_EQ(file.find("[algorithm paramter]"), std::string::npos);

    // An algorithm section is not carried by the transmitted form: said, not dropped silently.
    write_ini(file + "[algorithm paramter]\r\nx_real_dim=7\r\n");
    set();
    EXPECT_EQ(last_outcome(), "Set model configuration File OK!\r\n");
    EXPECT_TRUE(memo_has("[Warning] The algorithm paramter section is not sent to a version 0x102 module.\n"));
    const Bytes sent = record();
    EXPECT_EQ(sent[224], 3);  // block 1.3
    // x_real_dim sits at 1028 in the record and at 226 in the transmitted form. The 7 written into
    // the file must not appear there.
    EXPECT_EQ(codec::get_u32le(sent, 226), codec::get_u32le(before, 1028));  // x_real_dim as the module had it

    // A file without the sensor section keeps the module's table.
    start(version_keys("0x102", R"("device_version": "0x00010003")"));
    // These 288 bytes are the sensor table in the record's own layout; the transmitted form holds
    // them from 3294 on. `before` still fits, because the module was started again with the same
    // keys after the first Set had changed its record.
    const Bytes table(before.begin() + 222, before.begin() + 510);
    // Cuts the file from the sensor heading to its end, so the section is missing altogether and
    // not just empty.
    write_ini(file.substr(0, file.find("[sensor dsp]")));
    set();
    EXPECT_EQ(last_outcome(), "Set model configuration File OK!\r\n");
    EXPECT_TRUE(memo_has("[Warning] Missing sensor dsp: the module's sensor settings are kept.\n"));
    EXPECT_TRUE(std::equal(table.begin(), table.end(), record().begin() + 3294));
}

TEST_F(ModelCfgCommandTest, Version0x102NeedsADeviceVersionWithABlock) {
    // The first module reports a device version that has no algorithm block, the second refuses to
    // report one. Both must stop Set before it writes.
    for (const char* more : {R"("device_version": "0x00020003")", R"("faults": {"refuse_device_version": true})"}) {
        SCOPED_TRACE(more);
        start(version_keys("0x102", more));
        const Bytes before = record();
        get();
        set();
        EXPECT_EQ(last_outcome(), "Data is error.");
        EXPECT_TRUE(memo_has("Fail to set the model configuration.\n"));
        EXPECT_EQ(dev_info_writes(), 0u);
        EXPECT_EQ(record(), before);
    }
}

TEST_F(ModelCfgCommandTest, Version0x113AlsoSavesTheRawRecord) {
    start(version_keys("0x113"));
    get();
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes.at(0).text, "Txt2Bin success.");
    const std::string bin = test::read_text_file(scratch.path() / "model_config.bin");
    EXPECT_EQ(Bytes(bin.begin(), bin.end()), record());

    // A raw record that cannot be written: the text file stays, no OK line.
    std::filesystem::remove(scratch.path() / "model_config.bin");
    // A directory under the file's name makes opening it for writing fail whatever rights the user
    // has. The file from the first Get has to be removed first, or the directory could not be
    // created.
    std::filesystem::create_directory(scratch.path() / "model_config.bin");
    ui->boxes.clear();
    // The first Get already left an OK line, so looking at the last outcome would prove nothing.
    // The unchanged count shows that no line was added.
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
    // Has to be gone after Get, since the window's text is compared with the file as a whole.
    window.append_line("old");
    get();
    EXPECT_EQ(ui->model_config_shown, 1);
    EXPECT_EQ(window.text(), ini());  // one line of the window per line of the file

    // Nothing written: the window keeps what it showed.
    const std::string shown = window.text();
    platform::set_program_dir(scratch.path());  // no definition file there
    get();
    // The window is brought up a second time although Get failed; only its text stays as it was.
    EXPECT_EQ(ui->model_config_shown, 2);
    EXPECT_EQ(window.text(), shown);
    EXPECT_TRUE(memo_has("Fail to load the model configuration definition.\n"));
    EXPECT_EQ(last_outcome(), "Fail to get model configuration.\r\n");
    // The first Get wrote this file, so its absence shows that the failed Get does not leave an
    // older result behind that could pass for a new one.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "model_config.ini"));
}

TEST_F(ModelCfgCommandTest, WithoutAModuleNothingHappens) {
    start_scenario(R"({"devices": []})");
    // Gives Set a file it could read, so that the missing module is the only reason to stop. The
    // last check shows that Get leaves the file alone as well.
    write_ini("[Public]\r\nVID=0x1209\r\n");
    for (const char* button : {"btn_get_model_cfg", "btn_set_model_cfg", "bin2txt"}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(form->click(button));
        EXPECT_EQ(last_outcome(), "Fail to get model config.\r\n");
        // The outcome line does not pass through the log, so the history stays empty even though a
        // message was shown.
        EXPECT_EQ(log_history(), "");
    }
    EXPECT_EQ(ui->model_config_shown, 0);
    EXPECT_TRUE(ui->dialogs.empty());
    EXPECT_EQ(ini(), "[Public]\r\nVID=0x1209\r\n");
}

TEST_F(ModelCfgCommandTest, SetStopsWhenTheRecordCannotBeRead) {
    start(R"("faults": {"reject": [{"report": 9, "direction": "get"}]})");
    write_ini("[model configuration]\r\n");
    set();
    const auto& appended = ui->recorder(console::Window::main).appended;
    // Must be an ASSERT: with fewer than two entries, size() - 2 would wrap around and index far
    // outside the vector.
    ASSERT_GE(appended.size(), 2u);
    EXPECT_NE(appended[appended.size() - 2].find(" @ get_model_cfg_r156()\r\n"), std::string::npos);
    EXPECT_EQ(appended.back(), "Fail to get the model configuration.\n");
    EXPECT_EQ(dev_info_writes(), 0u);
    // The failed read must still close the device handle.
    EXPECT_EQ(open_handles(), 0u);
}

TEST_F(ModelCfgCommandTest, ModuleFaultsEndInAReportedFailure) {
    struct Case {
        const char* faults;
        bool get_fails;  // else Get succeeds and Set fails
        const char* logged;
    };
    const Case cases[] = {
        {R"({"model_config_repeat_chunk": 2})", true, "Fail to get the model configuration.\n"},
        {R"({"reject": [{"report": 8, "direction": "get"}]})", true, "Fail to find the appropriate function.\r\n"},
        {R"({"fail_checks": ["model_config"]})", false, "Check CRC error for MODEL CONFIG.\n"},
        {R"({"reject": [{"report": 11, "direction": "set"}]})", false, "Fail to set the model configuration.\n"},
        {R"({"drop_off_bus_at": {"report": 11, "count": 2, "for_good": true}})", false,
         "Fail to set the model configuration.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        // The first start has no fault, so its Get leaves a valid file for the cases where Set is
        // to fail. The second start brings the fault in.
        start(version_keys("0x112"));
        get();
        ASSERT_EQ(last_outcome(), "Generate model configuration File OK!\r\n");
        start(version_keys("0x112", (std::string(R"("faults": )") + c.faults).c_str()));
        if (c.get_fails) {
            // Removes the good file from the first Get; if one exists afterwards, the faulty Get
            // has written it.
            std::filesystem::remove(scratch.path() / "model_config.ini");
            get();
            EXPECT_EQ(last_outcome(), "Fail to get model configuration.\r\n");
            EXPECT_FALSE(std::filesystem::exists(scratch.path() / "model_config.ini"));
        } else {
            set();
            EXPECT_EQ(last_outcome(), "Data is error.");
        }
        EXPECT_TRUE(memo_has(c.logged)) << main_text();
        EXPECT_EQ(open_handles(), 0u);
    }
}

// What Get and Set cost against the simulated module: feature reports and
// virtual time (the console's log pauses 100 ms after every message), and the
// real time the files take.
TEST_F(ModelCfgCommandTest, WhatAGetAndASetCost) {
    for (const char* version : {"0x103", "0x113"}) {
        start(version_keys(version));
        sim->clear_trace();
        std::uint64_t t0 = clock.now_ms();
        auto real0 = std::chrono::steady_clock::now();
        get();
        const std::size_t get_reports = sim->trace().entries.size();
        const std::uint64_t get_ms = clock.now_ms() - t0;
        const double get_real = std::chrono::duration<double>(std::chrono::steady_clock::now() - real0).count();

        t0 = clock.now_ms();
        // set() clears the trace itself, so set_reports below does not include the reports of the
        // Get.
        real0 = std::chrono::steady_clock::now();
        set();
        const std::size_t set_reports = sim->trace().entries.size();
        const std::uint64_t set_ms = clock.now_ms() - t0;
        const double set_real = std::chrono::duration<double>(std::chrono::steady_clock::now() - real0).count();
        // The header, the version string and the 4096-byte record in chunks of at most 1016 bytes.
        EXPECT_EQ(dev_info_writes(), 1u + 1u + 5u);
        // The figures are printed for reading only. The real times depend on the machine, so no
        // limit is checked.
        std::printf("Model configuration %s: Get %zu feature reports, %llu ms virtual, %.3f s real; "
                    "Set %zu feature reports, %llu ms virtual, %.3f s real\n",
                    version, get_reports, static_cast<unsigned long long>(get_ms), get_real, set_reports,
                    static_cast<unsigned long long>(set_ms), set_real);
    }
}

}  // namespace
}  // namespace kiv
