// Writes the seeds of fuzz_cali_txt into the folder given: text files made by
// the calibration text writer, and the same text edited by hand in the ways
// the reader takes (no blanks, decimal commas, line ends of one kind, a register
// count above 128).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "codec/bytes.hpp"
#include "config/cali_txt.hpp"
#include "config/record_fields.hpp"
#include "config/sensor_dsp.hpp"

namespace {

// Builds version 6 calibration records, has the calibration writer turn them into text, and saves
// that text as seed files. sample() fills a record from fixed formulas, so each run gives the same
// values. main() saves two records through the writer directly, then passes the text of a
// three-register and a 128-register record through replaced() to get the hand-edited forms.
kiv::kiv_cali_info sample(std::uint32_t registers) {
    namespace L = kiv::cali_v6;
    kiv::kiv_cali_info rec{};
    kiv::codec::put_u16le(rec, 0, L::size);
    rec[2] = 6;
    for (std::size_t i = 0; i < L::points_ab; ++i) {
        // The factors are multiples of 1/64 (20.015625 is 20 + 1/64), which a float holds exactly
        // and six decimals show in full, so rounding in the text loses nothing.
        kiv::put_f32le(rec, L::points_a + 8 * i, 12.5f + 20.015625f * static_cast<float>(i));
        kiv::put_f32le(rec, L::points_a + 8 * i + 4, -3.25f + 0.5f * static_cast<float>(i));
        kiv::put_f32le(rec, L::points_b + 8 * i, 640.0f - 19.984375f * static_cast<float>(i));
        kiv::put_f32le(rec, L::points_b + 8 * i + 4, 1.125f * static_cast<float>(i) - 7.5f);
    }
    for (std::size_t c = 0; c < 2; ++c) {
        const std::size_t at = L::camera_block[c];
        // Negative values are stored as two's complement: -123 becomes 65413 and -1011 becomes
        // 64525. The 40000 and 200 below lie beyond the signed 16-bit and 8-bit ranges.
        kiv::codec::put_u16le(rec, at + L::value_a, static_cast<std::uint16_t>(c ? 789 : -123));
        kiv::codec::put_u16le(rec, at + L::value_b, static_cast<std::uint16_t>(c ? -1011 : 456));
        kiv::codec::put_u16le(rec, at + L::l_boundary, static_cast<std::uint16_t>(c ? 35 : 2));
        kiv::codec::put_u16le(rec, at + L::r_boundary, static_cast<std::uint16_t>(c ? 645 : 600));
        kiv::codec::put_u16le(rec, at + L::value_c, static_cast<std::uint16_t>(c ? 1234 : 40000));
        rec[at + L::value_d] = static_cast<std::uint8_t>(c ? 17 : 200);
    }
    for (std::size_t n = 0; n < L::points_c_count; ++n) {
        kiv::put_f32le(rec, L::points_c + 8 * n, 6.5f * static_cast<float>(n) - 320.0f);
        kiv::put_f32le(rec, L::points_c + 8 * n + 4, static_cast<float>(n * n) / 64.0f);
    }
    const float matrix[9] = {1.5f, -0.25f, 3.0f, 0.125f, 0.75f, -2.0f, 0.0f, 0.015625f, 1.0f};
    for (std::size_t i = 0; i < 9; ++i) kiv::put_f32le(rec, L::matrix + 4 * i, matrix[i]);
    kiv::codec::put_u32le(rec, L::reg_count, registers);
    // The count is stored as given, but the entries stop at reg_entries so that none lands behind
    // the list. The casts keep the low byte: for m = 127 the product 4699 becomes 91.
    for (std::uint32_t m = 0; m < registers && m < L::reg_entries; ++m)
        kiv::sensor_reg_entry{kiv::sensor_reg_entry::flags_of(m % 3 != 0, m % 4, m % 2 ? 2 : 0),
                              static_cast<std::uint8_t>(7 + m), static_cast<std::uint8_t>(m * 37),
                              static_cast<std::uint8_t>(m % 2 ? 0x1F : 0xFF)}
            .write(rec, L::reg_list + 4 * m);
    return rec;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Going on behind the inserted text keeps it from being searched again. from must not be
    // empty: an empty string is found at every position, and the loop would not end.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    if (!kiv::cali_txt_write(dir / "three_registers.txt", sample(3)) ||
        !kiv::cali_txt_write(dir / "no_registers.txt", sample(0))) {
        std::fprintf(stderr, "cannot write the seeds in %s\n", dir.c_str());
        return 1;
    }
    const std::string text = kiv::cali_txt_text(sample(3));
    std::ofstream(dir / "no_blanks.txt", std::ios::binary) << replaced(text, ", ", ",");
    std::ofstream(dir / "decimal_comma.txt", std::ios::binary) << replaced(text, ".", ",");
    std::ofstream(dir / "lf.txt", std::ios::binary) << replaced(text, "\r\n", "\n");
    // Only the count line changes, so the text claims 200 registers but still lists 128. The line
    // ends in the pattern leave a 128 within a longer line alone.
    std::ofstream(dir / "many_registers.txt", std::ios::binary)
        << replaced(kiv::cali_txt_text(sample(128)), "\r\n128\r\n", "\r\n200\r\n");
    return 0;
}
