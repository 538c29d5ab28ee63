#pragma once
// The frame of the real-stack tests, which run in a VM with a real kernel
// (scripts/test-kernel-hid.sh): a scenario's modules served on the kernel's
// HID stack by the uhid bridge, on a thread of this program, and the built
// programs run against them without --sim, as against real modules (hidapi
// over hidraw; Wine's HID stack over the same devices). Beside it the same
// commands run on the simulated module (--sim) in a twin folder, so that a
// test can hold the two side by side: what the programs print, and what the
// modules hold afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fwupdate/default_model_cfg_file.hpp"
#include "kivtool_program_run.hpp"
#include "sim/simulator.hpp"
#include "uhid_bridge.hpp"

namespace kiv::test {

// The program a test runs: the environment variable `name` (a whole path, a
// sanitizer build's for instance) or `fallback` in the build's bin folder.
inline std::string program_from_env(const char* name, const std::string& fallback) {
    const char* given = std::getenv(name);
    return given && *given ? std::string(given) : std::string(KIV_BIN_DIR) + "/" + fallback;
}

// The kivtool under test (KIV_KIVTOOL).
inline std::string kivtool_program() { return program_from_env("KIV_KIVTOOL", "kivtool"); }

// A scenario's modules on the kernel's HID stack while it lives.
class ServedModules {
public:
    // What the bridge does (devices made and destroyed) is kept, each line
    // with its time, for a failure's message (happenings()).
    explicit ServedModules(const std::string& scenario_json, uhid::BridgeOptions options = {}) {
        if (!options.note)
            options.note = [this, began = std::chrono::steady_clock::now()](const std::string& what) {
                const double at =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
                std::lock_guard lock(happenings_lock_);
                happenings_ += std::to_string(at) + " s " + what + "\n";
            };
        std::string error;
        sim_ = sim::Simulator::from_json(scenario_json, &error);
        if (!sim_) {
            error_ = "scenario: " + error;
            return;
        }
        bridge_ = std::make_unique<uhid::UhidBridge>(*sim_, std::move(options));
        if (!bridge_->wait_for_nodes(10000, &error)) {
            error_ = error;
            return;
        }
        thread_ = std::thread([this] {
            std::string why;
            while (!stop_) {
                {
                    std::lock_guard lock(lock_);
                    if (!bridge_->serve(5, &why)) {
                        failure_ = why;
                        return;
                    }
                }
                // The lock is not fair: a test that waits for it gets its turn now.
                if (waiting_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~ServedModules() { stop(); }
    ServedModules(const ServedModules&) = delete;
    ServedModules& operator=(const ServedModules&) = delete;

    // Why the modules could not be served; empty when they are.
    const std::string& error() const { return error_; }
    // Why serving them stopped early; empty while it goes on.
    std::string failure() {
        const Turn turn(*this);
        return failure_;
    }
    std::vector<uhid::ServedInterface> served() {
        const Turn turn(*this);
        return bridge_ ? bridge_->served() : std::vector<uhid::ServedInterface>{};
    }
    // Takes the devices off the kernel; the modules stay to be looked at.
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        bridge_.reset();
    }
    // The modules' state as --sim-state saves it (after stop()).
    std::string state(const std::filesystem::path& scratch) {
        stop();
        std::string error;
        const auto file = scratch / "served-state.json";
        if (!sim_->save_state(file, &error)) return "cannot save: " + error;
        return read_text_file(file);
    }
    sim::Simulator& simulator() { return *sim_; }
    // The bridge's lines so far.
    std::string happenings() {
        std::lock_guard lock(happenings_lock_);
        return happenings_;
    }

private:
    // The test's turn with the bridge, between two rounds of serving.
    struct Turn {
        explicit Turn(ServedModules& m) : m_(m) {
            ++m_.waiting_;
            m_.lock_.lock();
        }
        ~Turn() {
            m_.lock_.unlock();
            --m_.waiting_;
        }
        ServedModules& m_;
    };

    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<uhid::UhidBridge> bridge_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> waiting_{0};
    std::mutex happenings_lock_;
    std::string happenings_;
    std::mutex lock_;
    std::string error_;
    std::string failure_;
};

// A test on the real stack, with a twin folder for the same commands on --sim.
class RealStackTest : public ::testing::Test {
protected:
    // The bridge must have served the whole test through.
    void TearDown() override {
        if (modules) {
            EXPECT_EQ(modules->failure(), "") << "the bridge stopped serving";
        }
    }

    ScratchDir dir{"real-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
    ScratchDir twin{"twin-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
    std::unique_ptr<ServedModules> modules;

    // Serves `scenario_json` (also written to scenario.json in the twin folder).
    void serve(const std::string& scenario_json, uhid::BridgeOptions options = {}) {
        twin.write("scenario.json", scenario_json);
        modules = std::make_unique<ServedModules>(scenario_json, std::move(options));
        ASSERT_EQ(modules->error(), "");
    }
    // kivtool with `args` on the served modules. The default model
    // configuration tables a real module's update may need are in the folder
    // KIVTOOLS_DATA_DIR names (with --sim the built-in placeholders stand in;
    // here they are written out as the files).
    ProgramRun kivtool(const std::string& args, int limit_s = 120, const std::string& env = "") {
        write_table_files();
        auto r = run_program(dir, kivtool_program(), args, limit_s,
                             "KIVTOOLS_DATA_DIR='" + (dir.path() / "data").string() + "' " + env);
        std::fprintf(stderr, "[real %.2f s] %s\n", r.seconds, args.c_str());
        return r;
    }
    void write_table_files() {
        if (std::filesystem::exists(dir.path() / "data")) return;
        std::filesystem::create_directories(dir.path() / "data");
        allow_placeholder_model_cfg_tables(true);
        for (const auto table :
             {DefaultModelCfgTable::v1_0_2, DefaultModelCfgTable::v1_1, DefaultModelCfgTable::v1_2}) {
            std::vector<std::uint8_t> bytes;
            ASSERT_TRUE(load_default_model_cfg(table, &bytes));
            dir.write("data/" + std::string(default_model_cfg_file_name(table)),
                      std::string(bytes.begin(), bytes.end()));
        }
        allow_placeholder_model_cfg_tables(false);
    }
    // The same on the simulated module of the twin folder, its state kept in state.json there.
    ProgramRun kivtool_on_sim(const std::string& args, int limit_s = 120, const std::string& env = "") {
        auto r = run_program(twin, kivtool_program(), "--sim=scenario.json --sim-state state.json " + args,
                             limit_s, env);
        std::fprintf(stderr, "[sim %.2f s] %s\n", r.seconds, args.c_str());
        return r;
    }
    // `args` on the served modules and on the twin's at the same time (they share nothing).
    struct BothRuns {
        ProgramRun real;
        ProgramRun simulated;
    };
    BothRuns on_both(const std::string& args, int limit_s = 120) {
        auto on_sim = std::async(std::launch::async, [&] { return kivtool_on_sim(args, limit_s); });
        BothRuns runs;
        runs.real = kivtool(args, limit_s);
        runs.simulated = on_sim.get();
        return runs;
    }
    // The served modules' state and the twin's, after the same commands.
    void expect_same_state_as_on_sim() {
        ASSERT_TRUE(modules);
        const std::string served = modules->state(dir.path());
        const std::string simulated = read_text_file(twin.path() / "state.json");
        ASSERT_FALSE(simulated.empty());
        EXPECT_TRUE(served == simulated) << "the modules on the real stack hold another state than on --sim";
    }
};

}  // namespace kiv::test
