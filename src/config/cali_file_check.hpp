#pragma once
// Whether the operator's calibration file can be laid over the module's
// record: read whole and looked at before the module is asked (a file of
// neither form never reaches it), then held against the form the module's
// record version is read in once that is known, before anything is written.
#include <cstdint>
#include <filesystem>
#include <string>

#include "config/cali_file.hpp"

namespace kiv {

// A calibration file is a few kilobytes; a larger one is refused unread.
inline constexpr std::uint64_t kCaliFileMaxBytes = std::uint64_t{16} << 20;

struct CaliFileContent {
    cali_file_form form = cali_file_form::none;
    bool read = false;  // the file could be read whole (it may still have no form)
    std::string bytes;  // the file as read
};

// Reads the file at `path` and tells its form: the INI form when its section
// "calibration" holds a key the readers read back, the text form when every
// value of the text form is in it (cali_txt_fits). False, with *why a sentence
// naming the file, when it cannot be read, is larger than kCaliFileMaxBytes
// (its size and the limit said), is empty, holds binary data (a control
// character other than white space) or has neither form.
bool inspect_cali_file(const std::filesystem::path& path, CaliFileContent& out, std::string* why);

// Why a file of form `found` cannot be laid over a record of `record_version`:
// the other form ("cali_info.txt is in the INI form, but ..."); empty when it can.
std::string cali_file_form_mismatch(const std::filesystem::path& path, cali_file_form found,
                                    std::uint8_t record_version);

}  // namespace kiv
