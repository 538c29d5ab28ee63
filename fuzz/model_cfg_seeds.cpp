// Writes the seeds of fuzz_model_cfg_ini and fuzz_algo_param_def into the two
// folders given: the model configuration file of every record version as Get
// Model Config writes it from the simulated module's sample records, and
// definition files made as the build's default one is.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "codec/text.hpp"
#include "config/algo_param.hpp"
#include "config/algo_param_pack.hpp"
#include "config/model_cfg_file.hpp"
#include "platform/profile_file.hpp"
#include "sim/model_config_record.hpp"

namespace {

std::string definitions(std::size_t first_index, const char* line_end) {
    std::string text;
    for (std::size_t i = 0; i < kiv::algo_fixed_fields().size(); ++i)
        text += "param_" + std::to_string(first_index + i) + "=" +
                std::string(kiv::algo_fixed_fields()[i].name) + line_end;
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INI_FOLDER DEFINITION_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path ini_dir = argv[1], def_dir = argv[2];
    std::filesystem::create_directories(ini_dir);
    std::filesystem::create_directories(def_dir);

    std::ofstream(def_dir / "default.ini", std::ios::binary)
        << kiv::codec::encode_utf16le_file(definitions(0, "\r\n"));
    std::ofstream(def_dir / "shifted.ini", std::ios::binary) << kiv::codec::encode_utf16le_file(
        "; other numbers\n" + definitions(600, "\n") + "param_0005=twice\n");

    kiv::parse_algo_param_def(kiv::codec::encode_utf16le_file(definitions(0, "\n")), kiv::algo_param_tbl());
    for (std::uint16_t version : {0x100, 0x101, 0x102, 0x103, 0x112, 0x113}) {
        kiv::kiv_model_cfg rec;
        kiv::sim::write_model_config_record(rec.bytes, version, {0x1209, 0x3008});
        char name[32];
        std::snprintf(name, sizeof name, "v%03x.ini", version);
        kiv::platform::ProfileFile file(ini_dir / name);
        if (!kiv::write_model_cfg_text(file, rec)) {
            std::fprintf(stderr, "%s\n", file.error().c_str());
            return 1;
        }
    }
    return 0;
}
