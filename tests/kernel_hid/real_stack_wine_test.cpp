// The Windows programs on Wine's HID stack: kivtool.exe and kivconsole.exe
// under Wine, whose HID bus driver reads the kernel's hidraw devices that the
// bridge serves, so that the native Windows backend (SetupAPI, hid.dll,
// feature report requests) meets the modules as on Windows: listed by the
// system, each report sent with the length the device's report descriptor
// gives it, a reset module gone and back as a new device. Beside each command
// the Linux kivtool runs it on --sim in the twin folder: the same lines, and
// the modules holding the same afterwards.
//
// The stage (scripts/test-kernel-hid.sh windows) names the Windows build's
// bin folder in KIV_WINDOWS_BIN and the prefix it made for this in
// WINEPREFIX (scripts/wine-hid-prefix.sh), and runs systemd-udevd, through
// which Wine hears of the devices coming and going.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <tuple>
#include <vector>

#include "full_image_file.hpp"
#include "real_stack_fixture.hpp"
#include "sim/trace.hpp"

namespace kiv {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The first of `candidates` that exists, else the first.
std::string first_present(const std::vector<std::string>& candidates) {
    for (const auto& c : candidates)
        if (std::filesystem::exists(c)) return c;
    return candidates.front();
}

std::string wine_program() {
    const std::string given = env_or_empty("KIV_WINE");
    return given.empty() ? first_present({"/usr/lib/wine/wine64", "/usr/bin/wine64", "/usr/bin/wine"})
                         : given;
}

std::string wineserver_program() {
    const std::string given = env_or_empty("KIV_WINESERVER");
    return given.empty() ? first_present({"/usr/lib/wine/wineserver", "/usr/bin/wineserver"}) : given;
}

// A Windows program's output as the Linux one's: its lines end in CR LF.
std::string without_carriage_returns(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// The last line of `text`.
std::string last_line(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const auto at = t.rfind('\n');
    return at == std::string::npos ? t : t.substr(at + 1);
}

// A folder as a Windows program under Wine names it: on drive Z, Wine's view of the root.
std::string wine_path(const std::filesystem::path& p) {
    std::string text = "Z:" + p.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

// `text` with the folder `path` (and the separator `separator` after it) put as "<dir>/".
std::string with_folder_put(std::string text, const std::string& path, char separator) {
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at)) {
        std::size_t end = at + path.size();
        if (end < text.size() && text[end] == separator) ++end;
        text.replace(at, end - at, "<dir>/");
    }
    return text;
}

class RealStackWine : public test::RealStackTest {
protected:
    // One Wine server for every test: its device manager, and Wine's HID bus
    // driver with it, starts once (many seconds on an emulated processor) and
    // then hears of every device the tests serve.
    static void SetUpTestSuite() {
        if (windows_bin().empty() || env_or_empty("WINEPREFIX").empty()) return;
        std::system(("'" + wineserver_program() + "' -p").c_str());
        std::system(("WINEDEBUG=-all '" + wine_program() + "' cmd /c exit >/dev/null 2>&1").c_str());
    }
    static void TearDownTestSuite() {
        if (windows_bin().empty() || env_or_empty("WINEPREFIX").empty()) return;
        std::system(("'" + wineserver_program() + "' -k >/dev/null 2>&1").c_str());
    }

    void SetUp() override {
        if (windows_bin().empty())
            GTEST_SKIP() << "KIV_WINDOWS_BIN names no folder of the Windows programs (the stage "
                            "scripts/test-kernel-hid.sh windows sets it)";
        ASSERT_FALSE(env_or_empty("WINEPREFIX").empty())
            << "WINEPREFIX must name a prefix made by scripts/wine-hid-prefix.sh";
    }

    static std::string windows_bin() { return env_or_empty("KIV_WINDOWS_BIN"); }

    // `exe` of the Windows build with `args`, under Wine in the scratch folder.
    test::ProgramRun on_wine(const std::string& exe, const std::string& args, int limit_s = 120) {
        write_table_files();
        const std::string env = "WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' KIVTOOLS_DATA_DIR='" +
                                wine_path(dir.path() / "data") + "' ";
        auto r = test::run_program(dir, wine_program(), "'" + windows_bin() + "/" + exe + "' " + args,
                                   limit_s, env);
        r.out = without_carriage_returns(r.out);
        r.err = without_carriage_returns(r.err);
        std::fprintf(stderr, "[wine %.2f s] %s %s\n", r.seconds, exe.c_str(), args.c_str());
        return r;
    }
    test::ProgramRun kivtool_exe(const std::string& args, int limit_s = 120) {
        return on_wine("kivtool.exe", args, limit_s);
    }

    // kivtool.exe on the served modules and the Linux kivtool on the twin's, at once.
    BothRuns on_wine_and_sim(const std::string& args, int limit_s = 120) {
        auto on_sim = std::async(std::launch::async, [&] { return kivtool_on_sim(args, limit_s); });
        BothRuns runs;
        runs.real = kivtool_exe(args, limit_s);
        runs.simulated = on_sim.get();
        return runs;
    }
    // Runs `args` on both and expects success and the same lines, each
    // folder's path (a Windows one under Wine) put as "<dir>/".
    void same_as_on_sim(const std::string& args) {
        SCOPED_TRACE(args);
        const auto [real, simulated] = on_wine_and_sim(args);
        EXPECT_EQ(real.status, 0) << real.out << real.err;
        EXPECT_EQ(simulated.status, 0) << simulated.out << simulated.err;
        EXPECT_EQ(with_folder_put(real.out, wine_path(dir.path()), '\\'),
                  with_folder_put(simulated.out, twin.path().string(), '/'))
            << real.err;
    }

    // Serves `scenario_json` and waits until Wine lists a device of each of
    // `ids` ("1209:3008"): the kernel has made the nodes by then, but Wine
    // hears of them through udev and its device manager a moment later.
    // The last listing.
    test::ProgramRun serve_to_wine(const std::string& scenario_json, const std::vector<std::string>& ids,
                                   uhid::BridgeOptions options = {}) {
        // What the bridge did, beside the programs' runs in the test's output.
        if (!options.note)
            options.note = [](const std::string& what) {
                std::fprintf(stderr, "[bridge] %s\n", what.c_str());
            };
        // Wine names a device by its serial; one it is still taking off its
        // lists when the module is back would hide the new one.
        options.new_serial_each_time = true;
        serve(scenario_json, std::move(options));
        test::ProgramRun listing;
        if (HasFatalFailure()) return listing;
        for (int attempt = 0; attempt < 20; ++attempt) {
            listing = kivtool_exe("list", 60);
            bool all = listing.status == 0;
            for (const auto& id : ids) all = all && has(listing.out, id + "  ");
            if (all) return listing;
        }
        ADD_FAILURE() << "Wine did not list the served modules:\n" << listing.out << listing.err;
        return listing;
    }
};

// Wine lists each module under its identifiers (read from its device path,
// as Windows names it) and the commands' default is the first of the table.
TEST_F(RealStackWine, ListShowsTheServedModules) {
    const auto r = serve_to_wine(R"({"devices": [{"product": "0x3008"}, {"product": "0x3002"}]})",
                                 {"1209:3008", "1209:3002"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t lines = 0;
    for (const auto& [id, vid_pid, type, is_default] :
         {std::tuple{"1209:3008", "vid_1209&pid_3008", "type LME", false},
          std::tuple{"1209:3002", "vid_1209&pid_3002", "type LMB", true}}) {
        SCOPED_TRACE(id);
        const auto at = r.out.find(std::string(id) + "  ");
        ASSERT_NE(at, std::string::npos) << r.out;
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        ++lines;
        EXPECT_TRUE(has(line, vid_pid)) << line;
        EXPECT_TRUE(has(line, std::string("  ") + type + "  ")) << line;
        EXPECT_TRUE(has(line, "  normal mode  normal code 2.3.1204.1")) << line;
        EXPECT_EQ(has(line, "(default)"), is_default) << line;
    }
    // Nothing else: Wine's own devices are not modules.
    std::size_t all_lines = 0;
    for (const char c : r.out) all_lines += c == '\n';
    EXPECT_EQ(all_lines, lines) << r.out;
}

// Each report reaches the module with its own length, as the simulated
// module takes no other: Wine sends a set with the length the report
// descriptor gives it, and the kernel answers a get with what the module gave.
TEST_F(RealStackWine, ReadingAndResettingAsOnTheSimulatedModule) {
    serve_to_wine(R"({"devices": [{"product": "0x3008"}]})", {"1209:3008"});
    // The short reports too (the I2C test's 16 bytes, the camera's 12), which
    // the backend pads to the collection's longest.
    for (const char* args : {"version", "header", "mode", "i2c-test", "suspend", "resume"})
        same_as_on_sim(args);
    const auto [reset, reset_on_sim] = on_wine_and_sim("reset");
    EXPECT_EQ(reset.status, 0) << reset.out << reset.err;
    EXPECT_EQ(reset.out, "Touch Stat: Enable\n") << reset.err;
    EXPECT_EQ(reset.out, reset_on_sim.out);
    // Back as a new device, and reached again.
    same_as_on_sim("version");
    expect_same_state_as_on_sim();
}

// A module that comes back from its reset under another product: found
// among the reconnect candidates, the log saying so.
TEST_F(RealStackWine, AResetModuleBackUnderAnotherProduct) {
    serve_to_wine(R"({"devices": [{"product": "0x3008",
                       "faults": {"return_as": {"vendor": "0x1209", "product": "0x3004"}}}]})",
                  {"1209:3008"});
    const auto r = kivtool_exe("-v reset", 120);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Touch Stat: Enable\n");
    EXPECT_TRUE(has(r.err, " -> Open new device: 1209:3004 ...")) << r.err;
    const auto after = kivtool_exe("list");
    EXPECT_TRUE(has(after.out, "1209:3004  ")) << after.out;
}

// A module that leaves the bus before its answer to the reset request
// reaches the program: Wine fails the request (and the header fallback) with
// a general failure, and lists the device until udev's event has reached its
// bus driver. The reset has taken effect all the same and is waited for.
TEST_F(RealStackWine, AResetWhoseModuleLeavesAtOnceSucceeds) {
    uhid::BridgeOptions at_once;
    at_once.leaving = uhid::Leaving::before_answer;
    serve_to_wine(R"({"devices": [{"product": "0x3008", "update_mode_id": {"product": "0x3014"}}]})",
                  {"1209:3008"}, at_once);
    struct Case {
        const char* args;
        const char* out;
    } cases[] = {
        {"-v reset", "Touch Stat: Enable\n"},
        {"-v mode update", "Switch the kiv to Update mode.\n"},
        {"-v mode normal", "Switch the kiv to Normal mode.\n"},
        {"-v reset", "Touch Stat: Enable\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = kivtool_exe(c.args, 120);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, c.out) << r.err;
        EXPECT_TRUE(has(r.err, "The module left the bus on the reset request.")) << r.err;
    }
    modules->stop();
    EXPECT_EQ(modules->simulator().trace().of_kind(sim::TraceKind::reset_requested).size(), 4u);
}

TEST_F(RealStackWine, AFirmwareUpdateAsOnTheSimulatedModule) {
    serve_to_wine(R"({"devices": [{"product": "0x3008"}]})", {"1209:3008"});
    test::write_full_image(dir, "image.bin", 0x3008, "2.5.0101.3");
    test::write_full_image(twin, "image.bin", 0x3008, "2.5.0101.3");
    same_as_on_sim("fw-update normal image.bin");
    same_as_on_sim("version");
    expect_same_state_as_on_sim();
}

TEST_F(RealStackWine, ACalibrationSetAsOnTheSimulatedModule) {
    serve_to_wine(R"({"devices": [{"product": "0x3008"}]})", {"1209:3008"});
    same_as_on_sim("cali get");
    const std::string got = test::read_text_file(dir.path() / "cali_info.txt");
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(got == test::read_text_file(twin.path() / "cali_info.txt")) << "cali_info.txt differs";
    // One value changed in both, as an engineer edits the file.
    for (const test::ScratchDir* d : {&dir, &twin}) {
        std::string text = test::read_text_file(d->path() / "cali_info.txt");
        const auto at = text.find("cam0_exposure_us=");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, text.find('\r', at) - at, "cam0_exposure_us=1200");
        d->write("cali_info.txt", text);
    }
    same_as_on_sim("cali set --backup cali-backup.bin");
    const std::string backup = test::read_text_file(dir.path() / "cali-backup.bin");
    EXPECT_FALSE(backup.empty());
    EXPECT_TRUE(backup == test::read_text_file(twin.path() / "cali-backup.bin")) << "the backups differ";
    expect_same_state_as_on_sim();
}

// The console started as delivered (no arguments; or only its log file):
// no window, the Reset three seconds after start, done once the module is
// back. On the twin, kivtool's reset does the same to the module.
TEST_F(RealStackWine, TheUnattendedConsoleResetsTheModule) {
    for (const char* args : {"", "--log console.log"}) {
        SCOPED_TRACE(std::string("kivconsole.exe ") + args);
        serve_to_wine(R"({"devices": [{"product": "0x3008"}]})", {"1209:3008"});
        const auto r = on_wine("kivconsole.exe", args, 120);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(last_line(r.out), "Touch Stat: Enable") << r.out << r.err;
        EXPECT_GE(r.seconds, 3.0) << "the reset waits three seconds";
        if (*args) {
            EXPECT_TRUE(has(test::read_text_file(dir.path() / "console.log"), "Wait the device reset"));
        }
        ASSERT_EQ(kivtool_on_sim("reset").status, 0);
        expect_same_state_as_on_sim();
        // The module was reset once, by the console.
        EXPECT_EQ(modules->simulator().trace().of_kind(sim::TraceKind::reset_requested).size(), 1u);
        modules.reset();
        std::filesystem::remove(twin.path() / "state.json");
        std::filesystem::remove(dir.path() / "console.log");
    }
}

}  // namespace
}  // namespace kiv
