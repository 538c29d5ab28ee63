// Writes the seeds of fuzz_profile_file into the folder given: profile files
// made by the program's own writers, one plain ASCII, one UTF-16LE (a value
// outside ASCII), the calibration INI form, and files edited by hand in the
// ways the readers tolerate.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "codec/bytes.hpp"
#include "config/cali_ini.hpp"
#include "config/profile_values.hpp"
#include "config/record_fields.hpp"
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

// A working version 10 calibration record with a value of its own in every field the form carries.
kiv::kiv_cali_info calibration() {
    namespace L = kiv::cali_v10;
    // Zeroed first, so whatever is not set below reads as 0.
    kiv::kiv_cali_info rec{};
    kiv::codec::put_u16le(rec, 0, L::size);
    rec[2] = 10;
    rec[3] = 0xAA;
    // Steps of 37 give 100, 137 and so on up to 729: all different, so two swapped fields would
    // show.
    for (std::size_t i = 0; i < 18; ++i)
        kiv::codec::put_u16le(rec, L::middle_b_l + 2 * i, static_cast<std::uint16_t>(100 + 37 * i));
    // Runs from -0.5 to about -0.483, which gives the form negative fractions to carry.
    for (std::size_t i = 0; i < 18; ++i)
        kiv::put_f32le(rec, L::post_cali + 4 * i, 0.001f * static_cast<float>(i) - 0.5f);
    // Three groups of eight four-byte entries. Entry e of group c lies at 4 * (8 * c + e), so c =
    // 2, e = 6 lands at 88; that is also the one entry whose first flag is false. Adding c to the
    // third byte makes the groups differ, and the largest sum, 0x66, still fits a byte.
    for (std::uint8_t c = 0; c < 3; ++c) {
        const std::uint8_t regs[8][3] = {{7, 0x64, 0xFF},    {8, 0x05, 0x03},    {9, 0x58, 0xFF},
                                         {10, 0x02, 0x03},   {0x44, 0x0A, 0x0F}, {0x45, 0x10, 0x1F},
                                         {0x46, 0x08, 0x1F}, {0x48, 0x09, 0x0F}};
        for (std::size_t e = 0; e < 8; ++e)
            kiv::sensor_reg_entry{kiv::sensor_reg_entry::flags_of(c != 2 || e != 6, c, e < 4 ? 0 : 2),
                                  regs[e][0], static_cast<std::uint8_t>(regs[e][1] + c), regs[e][2]}
                .write(rec, L::reg_list + 4 * (8 * c + e));
    }
    kiv::codec::put_u16le(rec, L::nf_profile, 786);
    return rec;
}

}  // namespace

// Returns 2 for wrong usage and 1 when one of the program's own writers fails.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    kiv::platform::ProfileFile ascii(dir / "ascii.ini");
    kiv::platform::ProfileFile utf16(dir / "utf16.ini");
    // The second name holds the UTF-8 bytes of U+00E9 and U+4E2D. If the first write fails the
    // second is not tried, so the message below prints both error texts.
    if (!write_sections(ascii, "LME") || !write_sections(utf16, "LME \xC3\xA9\xE4\xB8\xAD")) {
        std::fprintf(stderr, "%s%s\n", ascii.error().c_str(), utf16.error().c_str());
        return 1;
    }
    if (!kiv::cali_ini_write(dir / "calibration.ini", calibration())) return 1;
    // Binary mode keeps the line ends exactly as spelled here. Decimal commas stand beside decimal
    // points, as in 1,5 and 3.5e-3.
    std::ofstream(dir / "calibration_v9.ini", std::ios::binary)
        << "[calibration]\r\nnf_cam=0x3\r\ncam0_poly0=1 -2 3.5e-3 4 5 6\r\ncam0_poly1=1,5 2 "
           "3\r\ncam3_pos_y=-20,5\r\n"
           "jig_cam0_pt00=10,20,1.125\r\njig_cam12_2_cali_pt10=410,420,0,75\r\ncam1_bound_r=on,300\r\n";
    // Line ends are mixed on purpose: \n, \r\n and a lone \r before [sensor dsp]. The calibration
    // section also appears twice, once with blanks inside its brackets.
    std::ofstream(dir / "edited.ini", std::ios::binary)
        << "; edited by hand\n[ calibration ]\n  nf_cam = 0x3 \ncam0_bound_l=enable,12\n"
           "cam1_global_gain=Enable,7\nquoted=\"a b\"\nno equals sign\n\n[calibration]\nnf_profile=7\r"
           "[sensor dsp]\r\ncam0_nf_dark=enable,300\r\ncam0_flip=disable,2\r\npost_cali0_11=1,5e-3\r\n";
    return 0;
}
