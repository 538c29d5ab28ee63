// Writes the seeds of fuzz_profile_file into the folder given: profile files
// made by the program's own writers, one plain ASCII, one UTF-16LE (a value
// outside ASCII), and one edited by hand in the ways the reader tolerates.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/profile_values.hpp"
#include "config/sensor_dsp.hpp"
#include "platform/profile_file.hpp"

namespace {

bool write_sections(kiv::platform::ProfileFile& file, const std::string& model_name) {
    kiv::kiv_model_cfg rec;
    rec.set_length(4096);
    rec.set_version(kiv::model_cfg_version::v103);
    kiv::put_sensor_reg_entry(rec, 0, {0x03, 0x12, 0xFF, 0x7F});
    kiv::put_sensor_reg_entry(rec, 1, {0x05, 0x97, 0x02, 0x07});
    return kiv::prof_write_uint(file, "model configuration", "length", 4096) &&
           kiv::prof_write_hex(file, "model configuration", "vid", 0x1209) &&
           kiv::prof_write_str(file, "model configuration", "model_name", model_name) &&
           kiv::write_sensor_dsp(file, rec) &&
           kiv::prof_write_float(file, "algorithm paramter", "smooth_alpha_lo", 0.125) &&
           file.write_float("Grid Point", "InitX", 12.5) && file.write_integer("Active Area", "Width", -3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    kiv::platform::ProfileFile ascii(dir / "ascii.ini");
    kiv::platform::ProfileFile utf16(dir / "utf16.ini");
    if (!write_sections(ascii, "LME") || !write_sections(utf16, "LME \xC3\xA9\xE4\xB8\xAD")) {
        std::fprintf(stderr, "%s%s\n", ascii.error().c_str(), utf16.error().c_str());
        return 1;
    }
    std::ofstream(dir / "edited.ini", std::ios::binary)
        << "; edited by hand\n[ calibration ]\n  nf_cam = 0x3 \ncam0_bound_l=enable,12\n"
           "cam1_global_gain=Enable,7\nquoted=\"a b\"\nno equals sign\n\n[calibration]\nnf_profile=7\r"
           "[sensor dsp]\r\ncam0_nf_dark=enable,300\r\ncam0_flip=disable,2\r\npost_cali0_11=1,5e-3\r\n";
    return 0;
}
