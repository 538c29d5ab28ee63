#pragma once
// What a calibration Set would change on the module, field by field, in the
// names and value texts of the file form its record version is read in.
#include <string>
#include <vector>

#include "config/cali_info.hpp"

namespace kiv {

struct cali_change {
    std::string field;   // the INI key, or the text form's name of the value ("table_b[3].x")
    std::string module;  // the value the module holds, as the file form writes it
    std::string file;    // the value the Set would write
    // False for a key of the file that the Set would not write: `file` is the
    // file's value, `module` the module's (empty when Get writes no such key).
    bool written = true;
    std::string why{};  // why it would not be written
    friend bool operator==(const cali_change&, const cali_change&) = default;
};

// Every difference between `held` (the module's record as read) and `written`
// (the record a Set would write over it; same version), in the file's order:
// - each field of the file form whose value differs (for the INI form a
//   setting when the settings read from the two register lists differ);
// - register[m] for an entry of the INI form's register list that changes
//   without a changed setting of its camera explaining it, as the text form
//   writes an entry ("1 0 0x07 0x28 0xff");
// - byte[N] ("0x5a") for any other byte of the record that changes.
// Empty when nothing changes, or when the version has no working form.
std::vector<cali_change> cali_diff(const_cali_buffer held, const_cali_buffer written);

}  // namespace kiv
