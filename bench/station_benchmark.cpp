// A station's tray: the same image written to one module, and to eight
// modules at once (a session and a thread each), side by side; and what
// recording the traffic costs an update. On the virtual clock the waits cost
// nothing, so the time measured is the host's work: the program's and the
// simulated modules'.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fwupdate/default_model_cfg_file.hpp"
#include "fwupdate/fw_update.hpp"
#include "fwupdate/image_file.hpp"
#include "fwupdate/image_source.hpp"
#include "fwupdate/update_plan.hpp"
#include "hid/module_catalogue.hpp"
#include "kivimage/image_builder.hpp"
#include "log/log.hpp"
#include "ops/session.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "platform/hid_record_backend.hpp"
#include "sim/simulator.hpp"

namespace {

using namespace kiv;

// The image every module gets, loaded and checked once.
const fw_image& image() {
    static const std::unique_ptr<fw_image> loaded = [] {
        namespace ib = imagebuild;
        ib::Bytes bytes;
        std::string error;
        if (!ib::build_full_image(ib::default_full_image({}, {"1.0.0000.1", "2.5.0101.3", "2.3.1311.2"}),
                                  &bytes, &error)) {
            std::fprintf(stderr, "cannot build the image: %s\n", error.c_str());
            std::abort();
        }
        static ib::Bytes kept = bytes;
        MemoryImageSource source(kept);
        auto out = std::make_unique<fw_image>();
        if (!load_fw_image_without_module(source, out.get())) std::abort();
        return out;
    }();
    return *loaded;
}

std::unique_ptr<sim::Simulator> tray(int modules) {
    std::string json = R"({"devices": [)";
    for (int i = 0; i < modules; ++i) json += std::string(i ? "," : "") + R"({"product": "0x3008"})";
    json += "]}";
    std::string error;
    auto sim = sim::Simulator::from_json(json, &error);
    if (!sim) std::abort();
    return sim;
}

// The processor time the calling thread has used, in seconds.
double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Took {
    double seconds = 0;      // host time from the first thread's start to the last one's end
    double cpu_seconds = 0;  // the processor time of all the threads together
};

// Updates every module of `sim` at once, one session and thread each.
Took update_all(sim::Simulator& sim, platform::HidBackend& backend, int modules) {
    platform::ScopedHidBackend use(backend);
    std::vector<std::unique_ptr<ops::Session>> sessions;
    for (int i = 0; i < modules; ++i) {
        sessions.push_back(std::make_unique<ops::Session>());
        sessions.back()->choose_device("sim:" + std::to_string(i));
        sessions.back()->log().set_sink([](std::string_view) {});
    }
    std::vector<int> ok(modules, 0);
    std::vector<double> cpu(modules, 0);
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < modules; ++i)
        threads.emplace_back([&, i] {
            const ops::Session::Scope in(*sessions[i]);
            const double cpu_began = thread_cpu_seconds();
            ok[i] = check_update_type(kModuleVendorId, 0x3008, image(), update_type::normal) ? 1 : 0;
            cpu[i] = thread_cpu_seconds() - cpu_began;
        });
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    for (int i = 0; i < modules; ++i)
        if (!ok[i]) {
            std::fprintf(stderr, "the update of module %d failed\n", i);
            std::abort();
        }
    (void)sim;
    Took took{seconds, 0};
    for (double c : cpu) took.cpu_seconds += c;
    return took;
}

void BM_UpdateModulesAtOnce(benchmark::State& state) {
    const int modules = static_cast<int>(state.range(0));
    allow_placeholder_model_cfg_tables(true);
    image();
    platform::VirtualClock clock;
    platform::ScopedClock use_clock(clock);
    double cpu = 0;
    for (auto _ : state) {
        auto sim = tray(modules);
        const Took took = update_all(*sim, sim->backend(), modules);
        state.SetIterationTime(took.seconds);
        cpu += took.cpu_seconds;
    }
    state.counters["modules"] = modules;
    // The threads' processor time per iteration, in milliseconds.
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
    allow_placeholder_model_cfg_tables(false);
}
BENCHMARK(BM_UpdateModulesAtOnce)->Arg(1)->Arg(2)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// One module's update with its traffic recorded (into a temporary file), and
// the recording's size; against BM_UpdateModulesAtOnce/1.
void BM_UpdateOneModuleRecorded(benchmark::State& state) {
    allow_placeholder_model_cfg_tables(true);
    image();
    platform::VirtualClock clock;
    platform::ScopedClock use_clock(clock);
    double bytes = 0;
    double cpu = 0;
    const auto path = std::filesystem::temp_directory_path() / "kiv-station-benchmark.jsonl";
    for (auto _ : state) {
        auto sim = tray(1);
        platform::HidRecordBackend recorder(sim->backend(), std::fopen(path.string().c_str(), "wb"), true);
        const Took took = update_all(*sim, recorder, 1);
        state.SetIterationTime(took.seconds);
        cpu += took.cpu_seconds;
        recorder.finish();
        bytes = static_cast<double>(std::filesystem::file_size(path));
    }
    std::filesystem::remove(path);
    state.counters["recording_bytes"] = bytes;
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
    allow_placeholder_model_cfg_tables(false);
}
BENCHMARK(BM_UpdateOneModuleRecorded)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
