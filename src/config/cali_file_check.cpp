/*
 * Tells a calibration file's form from the file alone, then compares that form with the one a
 * record version needs. The checks run from size through reading, blankness and binary content to
 * the two forms, and the first that fails ends the inspection with its sentence. The second
 * function needs the form found by the first and the version from the module's record.
 */
#include "config/cali_file_check.hpp"

#include <system_error>

#include "codec/text.hpp"
#include "config/cali_ini.hpp"
#include "config/cali_txt.hpp"
#include "platform/input_file.hpp"
#include "platform/path_text.hpp"
#include "platform/profile_file.hpp"

namespace kiv {

namespace {

// Compares the characters directly, so the locale plays no part and a negative char does no harm.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A zero byte or a control character that is no white space: no text file of ours holds one.
bool holds_binary(std::string_view text) {
    for (char c : text) {
        // Without the cast a byte such as 0xE9 is negative where char is signed, and would count
        // as a control character.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && !is_blank(c)) || u == 0x7F) return true;
    }
    return false;
}

}  // namespace

bool inspect_cali_file(const std::filesystem::path& path, CaliFileContent& out, std::string* why) {
    const std::string name = platform::path_text(path);
    // Returns false so that a refusal is a single return statement; `why` may be null.
    const auto say = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    out = {};
    std::error_code ec;
    // What is not a regular file counts as size 0 here and is left to read_input_file. The test of
    // `ec` below matters because a failed file_size returns the largest value, which would read as
    // a huge file.
    const std::uintmax_t size =
        std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    if (!ec && size > kCaliFileMaxBytes)
        return say(name + " is " + platform::size_text(size) + ", larger than the " +
                   platform::size_text(kCaliFileMaxBytes) + " a calibration file may have");
    std::string error;
    if (!platform::read_input_file(path, kCaliFileMaxBytes, out.bytes, &error)) return say(error);
    out.read = true;
    const std::string text = codec::decode_text_file(out.bytes);
    bool blank = true;
    for (char c : text) blank = blank && is_blank(c);
    if (blank) return say(name + " is empty: it holds no calibration");
    if (holds_binary(text)) return say(name + " holds binary data: it is not a calibration file");
    // The INI form is tried first, so a file that would pass both tests counts as INI.
    if (cali_ini_has_form(platform::ProfileFile(path))) {
        out.form = cali_file_form::ini;
        return true;
    }
    std::string text_why;
    if (cali_txt_fits(out.bytes, &text_why)) {
        out.form = cali_file_form::text;
        return true;
    }
    return say(name + " is not a calibration file: it has no [" + std::string(kCaliIniSection) +
               "] section with a calibration key (the INI form), and " + text_why);
}

std::string cali_file_form_mismatch(const std::filesystem::path& path, cali_file_form found,
                                    std::uint8_t record_version) {
    const cali_file_form wanted = cali_form_of_version(record_version);
    // Two "none" forms also match, so a version without a form is not refused here.
    if (found == wanted) return {};
    return platform::path_text(path) + " is in the " + std::string(cali_form_name(found)) +
           " form, but the module's calibration record (version " + std::to_string(record_version) +
           ") is read in the " + std::string(cali_form_name(wanted)) +
           " form: get the module's calibration into the file first";
}

}  // namespace kiv
