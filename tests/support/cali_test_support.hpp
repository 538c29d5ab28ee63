#pragma once
// Calibration records for the tests: the simulated module's samples as the
// host reads them (the record, then erased flash up to 8192 bytes), and names
// defined in the calibration parameter-name table for one test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "config/cali_info.hpp"
#include "config/cali_param.hpp"
#include "sim/calibration_record.hpp"
#include "sim/default_image.hpp"

namespace kiv::test {

// Where the simulated module keeps its calibration record in flash.
inline constexpr std::size_t kCaliArea = sim::default_layout::calibration;

// The first `n` bytes of the calibration area of a module's flash.
inline std::vector<std::uint8_t> cali_area_bytes(const std::vector<std::uint8_t>& flash, std::size_t n) {
    const auto from = flash.begin() + static_cast<std::ptrdiff_t>(kCaliArea);
    return std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(n));
}

// The lines of a text whose every line ends with CR LF.
inline std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "the text does not end with CR LF";
    return lines;
}

// A text-form file written by hand: every value zero but the boundaries (3
// and 644, inside the warnings' limits), no register entries.
inline std::string zero_text_form_file() {
    std::string text;
    for (int table = 0; table < 2; ++table)
        for (int i = 0; i < 31; ++i) text += std::to_string(i) + ", 0.000000, 0.000000\r\n";
    text += "0 0 0 0\r\n0 0 3 3 644 644\r\n0 0\r\n";
    for (int n = 0; n < 100; ++n) text += std::to_string(n) + ", 0.000000, 0.000000\r\n";
    text +=
        "1.000000, 0.000000, 0.000000\r\n0.000000, 1.000000, 0.000000\r\n0.000000, 0.000000, 1.000000\r\n";
    return text + "0\r\n888 888\r\n";
}

inline kiv_cali_info sample_cali_record(std::uint8_t version) {
    kiv_cali_info rec;
    rec.fill(0xFF);
    sim::write_calibration_record(rec, version);
    return rec;
}

// The program defines no names; a test that needs some defines them here, and
// the table is as it was afterwards.
class DefinedCaliNames {
public:
    DefinedCaliNames(std::initializer_list<std::pair<std::size_t, std::string>> names)
        : saved_(cali_param_tbl()) {
        for (const auto& [index, name] : names) {
            cali_param_tbl()[index].defined = 1;
            cali_param_tbl()[index].name = name;
        }
    }
    ~DefinedCaliNames() { cali_param_tbl() = saved_; }
    DefinedCaliNames(const DefinedCaliNames&) = delete;
    DefinedCaliNames& operator=(const DefinedCaliNames&) = delete;

private:
    cali_param_table saved_;
};

}  // namespace kiv::test
