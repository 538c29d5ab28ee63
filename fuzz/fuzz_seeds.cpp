// Makes the seeds of the fuzz targets whose inputs the image builder does not
// write: what the simulated module answers and holds, the records the
// simulator builds, the product's default tables, and state files as the
// simulator saves them. Usage: fuzz_seeds DIR (one folder per target in DIR).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/default_model_cfg.hpp"
#include "config/model_cfg.hpp"
#include "hid/transport.hpp"
#include "module_answers.hpp"
#include "platform/clock.hpp"
#include "sim/bus.hpp"
#include "sim/model_config_record.hpp"
#include "sim/module.hpp"
#include "sim/scenario.hpp"
#include "sim/simulator.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kiv;

// Runs the simulator and the record builders and saves what they produce as seed files, one folder
// for each fuzz target. The module answer and version string seeds come from simulators made by
// simulator() out of the kModules settings; the configuration records and state files are built
// without it. All of them end in write(), and a failure there or in making a simulator ends the
// program with status 1, leaving the seeds already written in place.
void write(const fs::path& path, const void* data, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // One test after the write also covers a failed open, because writing to a stream that did not
    // open leaves it in the failed state.
    if (!out) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

std::unique_ptr<sim::Simulator> simulator(const std::string& module_keys) {
    std::string error;
    // The keys land between the braces of the only device: "mode": "update" gives {"devices":
    // [{"mode": "update"}]}, and an empty string gives a device with no keys set.
    auto sim = sim::Simulator::from_json(R"({"devices": [{)" + module_keys + "}]}", &error);
    if (!sim) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", error.c_str());
        std::exit(1);
    }
    return sim;
}

// Modules that answer differently: firmware generations, record forms, images.
const std::vector<std::pair<std::string, std::string>> kModules = {
    {"current", ""},
    {"update_mode", R"("mode": "update")"},
    {"older", R"("versions": {"normal": "2.0.0801.1", "update": "2.0.0801.1"})"},
    {"layout1", R"("model_config_version": "0x113", "version_record": "8bit")"},
    {"ramp_busy",
     R"("camera_image": {"pattern": "ramp", "not_ready_answers": 2}, "status": {"busy_reads_left": 2})"},
};

void module_answer_seeds(const fs::path& dir) {
    for (const auto& [name, keys] : kModules) {
        for (int op = 0; op < static_cast<int>(fuzz::ModuleOperation::count); ++op) {
            platform::VirtualClock clock;
            platform::ScopedClock use_clock(clock);
            // A new simulator for each operation keeps state left by one operation, such as
            // used-up busy answers, out of the next seed. It is declared before the recorder,
            // which works on its backend, and so is destroyed after it.
            auto sim = simulator(keys);
            fuzz::RecordingBackend recorder(sim->backend());
            platform::ScopedHidBackend use_backend(recorder);
            fuzz::run_module_operation(static_cast<fuzz::ModuleOperation>(op));
            // Byte 0 is the operation, as fuzz_module_answers expects. That target takes it modulo
            // the operation count, which leaves op unchanged because it is below the count; the
            // recorded answers follow from byte 1.
            std::vector<std::uint8_t> seed{static_cast<std::uint8_t>(op)};
            seed.insert(seed.end(), recorder.answers.begin(), recorder.answers.end());
            write(dir / (name + "-" + std::to_string(op) + ".bin"), seed.data(), seed.size());
        }
    }
}

void version_string_seeds(const fs::path& dir) {
    for (const auto& [name, keys] : kModules) {
        const auto sim = simulator(keys);
        const auto& area = sim->module(0).state().device_info;
        // The 364 bytes from offset 0x4000 of the device information area are saved raw, with no
        // header in front.
        write(dir / (name + ".bin"), area.data() + 0x4000, 364);
    }
    const std::string text = "2.3.1204.1";
    // size() leaves out the terminating null, so the file holds just the 10 characters.
    write(dir / "text.txt", text.data(), text.size());
}

void model_cfg_seeds(const fs::path& dir) {
    std::vector<std::uint8_t> record(sim::kModelConfigRecordSize);
    for (const auto& v : kModelCfgVersions) {
        // The buffer serves every version, so it is cleared first; otherwise bytes of the previous
        // record could stay wherever the next one writes nothing.
        std::fill(record.begin(), record.end(), 0);
        sim::write_model_config_record(record, v.word, {kModuleVendorId, 0x3008});
        char name[32];
        // The version word is printed as at least three hex digits, so 0x102 gives v102.bin.
        std::snprintf(name, sizeof name, "v%03x.bin", v.word);
        write(dir / name, record.data(), record.size());
    }
    for (auto table :
         {DefaultModelCfgTable::v1_0_2, DefaultModelCfgTable::v1_1, DefaultModelCfgTable::v1_2}) {
        const auto bytes = default_model_cfg_bytes(table);
        write(dir / (std::string("default-") + default_model_cfg_name(table) + ".bin"), bytes.data(),
              bytes.size());
    }
}

// State files as the simulator saves them. Erased areas keep most of them small.
void scenario_seeds(const fs::path& dir) {
    const std::string erased =
        R"("flash": {"blocks": []}, "device_info": {"blocks": [{"offset": 0, "hex": "0011"}]})";
    const std::vector<std::pair<std::string, std::string>> scenarios = {
        {"erased", erased},
        {"faults",
         erased + R"(, "faults": {"reject": [{"report": 10, "direction": "set"}], "fail_checks": ["code"],
            "return_as": {"vendor": "0x093a", "product": "0x8002"}, "drop_off_bus_at": {"report": 4, "count": 3}},
            "camera_image": {"pattern": "ramp", "faulty_camera": 1}, "camera_reg_fail_at": 4,
            "update_mode_id": {"product": "0x3109"}, "status": {"busy_reads_left": 1})"},
        {"full", ""},
    };
    for (const auto& [name, keys] : scenarios) {
        std::vector<sim::BusDevice> devices;
        std::string error;
        // Each scenario puts a foreign device in front of the module, so the module is never the
        // first device in the list. For "full" the module's braces stay empty, and it gets the
        // parser's defaults.
        if (!sim::parse_scenario(R"({"devices": [{"type": "foreign", "vendor": 1133}, {)" + keys + "}]}",
                                 devices, &error)) {
            std::fprintf(stderr, "fuzz_seeds: %s\n", error.c_str());
            std::exit(1);
        }
        sim::SimBus bus;
        bus.replace(std::move(devices));
        // The seed is the bus written back out by the simulator, not the JSON above, so it has the
        // form of a real saved state.
        const std::string state = sim::write_state(bus);
        write(dir / (name + ".json"), state.data(), state.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    // The folder names must match the names of the fuzz targets that read them.
    module_answer_seeds(dir / "fuzz_module_answers");
    version_string_seeds(dir / "fuzz_version_string");
    model_cfg_seeds(dir / "fuzz_model_cfg");
    scenario_seeds(dir / "fuzz_sim_scenario");
    return 0;
}
