// The files a Get writes ("Get Model Config", "Get Cali", "bin2txt") are
// written whole or not at all: a full disk, a file size limit or a kill at any
// moment leaves the previous file as it was and nothing beside it, a failed
// Get neither shows the previous file nor calls it the module's, and a target
// that is no regular file is refused before the module is asked for anything.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kivtool_program_run.hpp"
#include "panel_fixture.hpp"
#include "platform/output_file_os.hpp"
#include "platform/program_dir.hpp"
#include "posix_fifo.hpp"
#include "watched_backend.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// One Get of the main window, and what it says when it produced no file.
struct GetCommand {
    const char* name;
    const char* button;
    const char* file;
    const char* module_keys;
    const char* done;                 // the outcome line of a Get that wrote its file
    std::vector<std::string> failed;  // the outcome lines of a Get without a file
    console::Window window;           // where a successful Get shows the file
};

constexpr const char* kModelCfgDone = "Generate model configuration File OK!\r\n";
constexpr const char* kCaliDone = "Get calibrated data done.\r\n";
const std::vector<std::string> kNoModelCfgFile = {"Fail to get model configuration.\r\n"};
const std::vector<std::string> kNoCaliFile = {"Fail to get version string.\r\n",
                                              "Fail to get calibrated file.\r\n"};

// The file forms: the three sections of 0x103 (about 8.6 KiB), layout 1 with
// the raw record beside it (0x113), the calibration INI and text forms.
const GetCommand kGets[] = {
    {"ModelConfig0x103", "btn_get_model_cfg", "model_config.ini", R"("model_config_version": "0x103")",
     kModelCfgDone, kNoModelCfgFile, console::Window::model_config},
    {"ModelConfig0x113", "btn_get_model_cfg", "model_config.ini", R"("model_config_version": "0x113")",
     kModelCfgDone, kNoModelCfgFile, console::Window::model_config},
    {"CaliIni", "btn_get_cali_info", "cali_info.txt", R"("calibration_version": 10)", kCaliDone, kNoCaliFile,
     console::Window::message},
    {"CaliText", "btn_get_cali_info", "cali_info.txt", R"("calibration_version": 5)", kCaliDone, kNoCaliFile,
     console::Window::message},
};

class GetFileWhole : public test::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        previous_dir_ = fs::current_path();
        fs::current_path(scratch_.path());
        platform::set_program_dir(KIV_BIN_DIR);  // the algorithm parameter names
    }
    void TearDown() override {
        platform::output_os::set_write_probe({});
        platform::set_program_dir({});
        fs::current_path(previous_dir_);
        PanelTest::TearDown();
    }

    fs::path at(const std::string& name) const { return scratch_.path() / name; }
    std::string text_of(const std::string& name) const { return test::read_text_file(at(name)); }
    // The names in the folder, so that a fragment or a temporary file shows.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(scratch_.path()))
            out.insert(e.path().filename().string());
        return out;
    }
    // The module started, an empty folder but for a previous file, and the
    // window showing something else.
    void prepare(const GetCommand& get) {
        clear_folder();
        start(get.module_keys);
        scratch_.write(get.file, "previous\r\n");
        ui->recorder(get.window).append_line("shown before");
    }
    // What a Get that produced no file must leave behind.
    void expect_previous_file_kept(const GetCommand& get) {
        EXPECT_EQ(outcomes(), get.failed) << main_text();
        EXPECT_EQ(text_of(get.file), "previous\r\n");
        EXPECT_EQ(names(), std::set<std::string>{get.file});
        EXPECT_EQ(ui->recorder(get.window).text(), "shown before\r\n");
        EXPECT_EQ(open_handles(), 0u);
    }
    void clear_folder() const {
        for (const auto& e : fs::directory_iterator(scratch_.path())) fs::remove_all(e.path());
    }
    bool module_asked() const {
        const auto& entries = sim->trace().entries;
        return std::any_of(entries.begin(), entries.end(),
                           [](const sim::TraceEntry& e) { return e.is_report(); });
    }

    test::ScratchDir scratch_{"get-file-whole-" +
                              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
    fs::path previous_dir_;
};

TEST_F(GetFileWhole, ASuccessfulGetReplacesThePreviousFileAndShowsIt) {
    for (const GetCommand& get : kGets) {
        SCOPED_TRACE(get.name);
        prepare(get);
        ASSERT_TRUE(form->click(get.button));
        EXPECT_EQ(outcomes(), std::vector<std::string>{get.done}) << main_text();
        const std::string file = text_of(get.file);
        EXPECT_NE(file, "previous\r\n");
        EXPECT_EQ(ui->recorder(get.window).text(), file);  // one window line per file line
        if (std::string(get.name) == "ModelConfig0x113")
            EXPECT_EQ(names(), (std::set<std::string>{get.file, "model_config.bin"}));
        else
            EXPECT_EQ(names(), std::set<std::string>{get.file});
    }
}

// The disk fills up part-way through the file: a short write, then ENOSPC.
TEST_F(GetFileWhole, AFullDiskKeepsThePreviousFile) {
    for (const GetCommand& get : kGets) {
        SCOPED_TRACE(get.name);
        prepare(get);
        std::size_t room = 700;  // bytes left on the disk
        platform::output_os::set_write_probe([&room](std::size_t offered, int& error) -> std::size_t {
            if (room == 0) {
                error = ENOSPC;
                return 0;
            }
            const std::size_t taken = std::min(offered, room);
            room -= taken;
            return taken;
        });
        ASSERT_TRUE(form->click(get.button));
        platform::output_os::set_write_probe({});
        expect_previous_file_kept(get);
        EXPECT_TRUE(memo_has(std::string(get.file) + ": No space left on device\r\n")) << main_text();
    }
}

#if !defined(_WIN32)
// Sets the process's file size limit for its lifetime; writes beyond it fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : previous_handler_(::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit small = saved_;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit saved_ {};
    void (*previous_handler_)(int);
};
#endif

TEST_F(GetFileWhole, AFileSizeLimitKeepsThePreviousFile) {
#if defined(_WIN32)
    GTEST_SKIP() << "the file size limit (RLIMIT_FSIZE) is a POSIX facility";
#else
    for (const GetCommand& get : kGets) {
        SCOPED_TRACE(get.name);
        prepare(get);
        {
            const FileSizeLimit limit(1000);
            ASSERT_TRUE(form->click(get.button));
        }
        expect_previous_file_kept(get);
        EXPECT_TRUE(memo_has(std::string(get.file) + ": File too large\r\n")) << main_text();
    }
#endif
}

// A Get killed while it reads the module, as it starts writing the file, and
// part-way through the file's bytes.
TEST_F(GetFileWhole, AKillAtAnyMomentKeepsThePreviousFileAndLeavesNothingBeside) {
#if defined(_WIN32)
    GTEST_SKIP() << "kills a child process (fork)";
#else
    enum class KillAt { module_read, first_write, after_part_written };
    for (const GetCommand& get : kGets)
        for (KillAt kill : {KillAt::module_read, KillAt::first_write, KillAt::after_part_written}) {
            SCOPED_TRACE(std::string(get.name) + " killed at " + std::to_string(static_cast<int>(kill)));
            prepare(get);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Killed at the module's fourth report read, or (0) never by a read.
                int gets_left = kill == KillAt::module_read ? 4 : 0;
                test::WatchedBackend killing(sim->backend(), [&](bool set, const std::uint8_t*) {
                    if (!set && --gets_left == 0) ::raise(SIGKILL);
                });
                const platform::ScopedHidBackend use(killing);
                int writes = 0;
                platform::output_os::set_write_probe([&](std::size_t offered, int&) -> std::size_t {
                    if (kill == KillAt::first_write || (kill == KillAt::after_part_written && ++writes == 2))
                        ::raise(SIGKILL);
                    return std::min<std::size_t>(offered, 512);
                });
                form->click(get.button);
                ::_exit(0);  // not killed: the parent reports it
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
            EXPECT_EQ(text_of(get.file), "previous\r\n");
            EXPECT_EQ(names(), std::set<std::string>{get.file});
        }
#endif
}

// What sits at the target decides before the module is read: a folder, a
// FIFO, a device or a link to one of them is refused and stays as it was.
TEST_F(GetFileWhole, ATargetThatIsNoRegularFileIsRefusedBeforeTheModuleIsRead) {
#if defined(_WIN32)
    GTEST_SKIP() << "FIFOs, device nodes and symbolic links are POSIX facilities here";
#else
    for (const GetCommand& get : {kGets[0], kGets[2]}) {
        struct Target {
            const char* kind;
            const char* reason;
        };
        std::vector<Target> targets = {
            {"folder", "it is a directory"}, {"fifo", "it is a FIFO"}, {"link to a fifo", "it is a FIFO"}};
        targets.push_back({"device", "it is a device"});  // where the system lets us make a node
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(get.name) + ", " + t.kind);
            const std::string kind = t.kind;
            if (kind == "device" && ::mknod(at(get.file).c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
                continue;
            start(get.module_keys);
            if (kind == "folder") fs::create_directory(at(get.file));
            if (kind == "fifo") {
                KIV_MAKE_FIFO_OR_SKIP(at(get.file));
            }
            if (kind == "link to a fifo") {
                KIV_MAKE_FIFO_OR_SKIP(at("pipe"));
                fs::create_symlink("pipe", at(get.file));
            }
            const auto before = names();
            ASSERT_TRUE(form->click(get.button));
            EXPECT_EQ(outcomes(), get.failed) << main_text();
            EXPECT_TRUE(memo_has(std::string(get.file) + ": " + t.reason + "\r\n")) << main_text();
            EXPECT_FALSE(module_asked()) << sim->trace().to_text();
            EXPECT_EQ(names(), before);
            const auto status = fs::symlink_status(at(get.file));
            EXPECT_EQ(status.type(), kind == "folder"   ? fs::file_type::directory
                                     : kind == "fifo"   ? fs::file_type::fifo
                                     : kind == "device" ? fs::file_type::character
                                                        : fs::file_type::symlink);
            EXPECT_TRUE(kind != "link to a fifo" || fs::is_fifo(at("pipe")));
            clear_folder();
        }
    }
#endif
}

TEST_F(GetFileWhole, ALinkStaysAndTheFileItPointsToIsReplaced) {
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    for (const GetCommand& get : {kGets[0], kGets[2]}) {
        SCOPED_TRACE(get.name);
        clear_folder();
        start(get.module_keys);
        fs::create_directory(at("real"));
        scratch_.write("real/kept", "previous\r\n");
        fs::create_symlink("real/kept", at(get.file));
        ASSERT_TRUE(form->click(get.button));
        EXPECT_EQ(outcomes(), std::vector<std::string>{get.done}) << main_text();
        EXPECT_TRUE(fs::is_symlink(at(get.file)));
        const std::string written = text_of("real/kept");
        EXPECT_NE(written, "previous\r\n");
        EXPECT_EQ(ui->recorder(get.window).text(), written);
        EXPECT_EQ(std::distance(fs::directory_iterator(at("real")), fs::directory_iterator()), 1);
    }
#endif
}

}  // namespace
}  // namespace kiv
