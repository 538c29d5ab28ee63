// Profile files: the input is the whole file. Every key found in it is read
// through each reader, and the file through the sections' readers on top (the
// sensor DSP section, both calibration INI readers, which must change nothing
// but the fields their keys name); then one key is written and the file read
// again, which must give every other key its old value (nothing in the file is
// lost when the writer rewrites it, whatever its character set).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/bytes.hpp"
#include "config/cali_ini.hpp"
#include "config/profile_values.hpp"
#include "config/sensor_dsp.hpp"
#include "platform/profile_file.hpp"

namespace {

namespace fs = std::filesystem;

// A folder of the run's own, removed when the run ends.
struct ScratchFolder {
    fs::path dir;
    ScratchFolder() {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir = base / ("kiv-fuzz-profile-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

fs::path scratch_file() {
    static const ScratchFolder folder;
    return folder.dir / "model_config.ini";
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The (section, key) names the lines seem to hold; the reader decides what they really are.
std::vector<std::pair<std::string, std::string>> names_in(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::string>> names;
    std::string section;
    for (const auto& raw : lines) {
        const std::string line = trim(raw);
        if (line.starts_with('[')) {
            const auto close = line.rfind(']');
            section =
                trim(close == std::string::npos || close == 0 ? line.substr(1) : line.substr(1, close - 1));
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            names.emplace_back(section, trim(line.substr(0, eq)));
        }
        if (names.size() >= 64) break;
    }
    return names;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void read_every_way(const kiv::platform::ProfileFile& file, const std::string& section,
                    const std::string& key) {
    (void)file.read_integer(section, key, 9999);
    (void)file.read_float(section, key, 0.0);
    kiv::FileValueReport report;
    std::uint32_t u = 0;
    float f = 0;
    std::string s;
    kiv::switch_item item;
    // A number taken is the number written: never one cut, wrapped or read in part.
    if (kiv::prof_read_uint(file, section, key, 0xFFFF, u, report) == kiv::KeyRead::taken &&
        (u > 0xFFFF || !kiv::same_value_text(*file.read(section, key), std::to_string(u)))) {
        std::fprintf(stderr, "[%s] %s read as %u\n", section.c_str(), key.c_str(), static_cast<unsigned>(u));
        std::abort();
    }
    kiv::prof_read_float(file, section, key, f, report);
    kiv::prof_read_str(file, section, key, s, 20, kiv::TextTooLong::cut, report);
    kiv::prof_read_str(file, section, key, s, 20, kiv::TextTooLong::refused, report);
    if (kiv::prof_read_switch(file, section, key, kiv::setting_rule(1023), item, report) ==
            kiv::KeyRead::taken &&
        item.value > 1023)
        std::abort();
    (void)report.refusal_summary();
}

// Every key line the file reports is where read() finds its value.
void check_key_lines(const kiv::platform::ProfileFile& file) {
    for (const auto& l : file.key_lines()) {
        if (!l.found) continue;
        if (file.read(l.section, l.key) != l.value || file.line_of(l.section, l.key) != l.line) {
            std::fprintf(stderr, "[%s] %s: its line does not give its value\n", l.section.c_str(),
                         l.key.c_str());
            std::abort();
        }
    }
}

// Both calibration readers on a working record whose every byte is known: the
// head, the bytes nobody reads and the named values (no name is defined) stay.
void read_calibration(const kiv::platform::ProfileFile& file) {
    kiv::kiv_cali_info module{};
    for (std::size_t i = 0; i < module.size(); ++i) module[i] = static_cast<std::uint8_t>(i * 29 + 3);
    kiv::codec::put_u16le(module, kiv::cali_off::length, kiv::cali_v10::size);
    module[kiv::cali_off::version] = 10;
    for (const bool v9 : {false, true}) {
        kiv::kiv_cali_info work = module;
        if (v9)
            kiv::cali_ini_read_v9(work, file);
        else
            kiv::cali_ini_read_v10(work, file);
        const auto same = [&](std::size_t from, std::size_t to) {
            return std::equal(work.begin() + from, work.begin() + to, module.begin() + from);
        };
        if (!same(0, 3) || (work[3] & 0xFC) != (module[3] & 0xFC) || !same(4, kiv::cali_v10::shared_begin) ||
            !same(kiv::cali_v10::nf_profile + 2, work.size())) {
            std::fprintf(stderr, "a calibration reader changed a byte no key names\n");
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path path = scratch_file();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::vector<std::pair<std::string, std::string>> names;
    std::vector<std::optional<std::string>> values;
    {
        kiv::platform::ProfileFile file(path);
        names = names_in(file.lines());
        for (const auto& [section, key] : names) {
            values.push_back(file.read(section, key));
            read_every_way(file, section, key);
        }
        kiv::kiv_model_cfg rec;
        kiv::read_sensor_dsp(rec, file);
        read_calibration(file);
        check_key_lines(file);

        const std::string target = names.empty() ? "fuzz" : names.front().first;
        if (!file.write(target, "fuzz_key", "fuzz value \xC3\xA9")) return 0;  // a name the writer refuses
    }
    kiv::platform::ProfileFile again(path);
    if (again.read(names.empty() ? "fuzz" : names.front().first, "fuzz_key") != "fuzz value \xC3\xA9")
        std::abort();
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (lower(names[n].second) == "fuzz_key") continue;  // replaced on purpose
        if (again.read(names[n].first, names[n].second) != values[n]) {
            std::fprintf(stderr, "[%s] %s changed when another key was written\n", names[n].first.c_str(),
                         names[n].second.c_str());
            std::abort();
        }
    }
    return 0;
}
