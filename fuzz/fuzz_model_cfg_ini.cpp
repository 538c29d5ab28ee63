// "model_config.ini" as the operator left it, laid over a record of every
// version through the profile-file layer: the layout-1 form, and the
// "model configuration", "sensor dsp" and "algorithm paramter" sections.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "codec/text.hpp"
#include "config/algo_param.hpp"
#include "config/algo_param_pack.hpp"
#include "config/model_cfg.hpp"
#include "config/model_cfg_file.hpp"
#include "log/log.hpp"
#include "platform/profile_file.hpp"

namespace {

// The program's default parameter names (parameter i named after fixed-block field i).
void load_default_names() {
    std::string text;
    for (std::size_t i = 0; i < kiv::algo_fixed_fields().size(); ++i)
        text += "param_" + std::to_string(i) + "=" + std::string(kiv::algo_fixed_fields()[i].name) + "\n";
    kiv::parse_algo_param_def(kiv::codec::encode_utf16le_file(text), kiv::algo_param_tbl());
}

// A folder of the run's own, removed when the run ends.
struct ScratchFolder {
    std::filesystem::path dir;
    ScratchFolder() {
        const std::filesystem::path base =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        dir = base / ("kiv-fuzz-model-cfg-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder scratch;
    static const std::filesystem::path path = [] {
        load_default_names();
        return scratch.dir / "model_config.ini";
    }();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    kiv::platform::ProfileFile file(path);
    for (std::uint16_t version : {0x100, 0x101, 0x112, 0x113, 0x102, 0x103}) {
        kiv::kiv_model_cfg rec;
        rec.set_version(version);
        kiv::read_model_cfg_text(file, rec);
        if (rec.version() != version) __builtin_trap();  // no reader touches the record's version
    }
    kiv::log_clear();
    return 0;
}
