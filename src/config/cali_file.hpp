#pragma once
// What the calibration file readers and writers share: the file's fixed name,
// its two forms, and how a reader reports a file it cannot open. The readers
// sit below the console, so they do not show the console's message box
// themselves: they call the caller's handler with its text and caption.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kiv {

// The file the console's Get Cali writes and Set Cali reads, in the working directory.
inline constexpr std::string_view kCaliInfoFileName = "cali_info.txt";

enum class cali_file_form {
    none,  // a record version without a working form
    text,  // version 6 working records (module versions 5 and 6)
    ini,   // version 10 working records (module versions 9 and 10), section "calibration"
};
cali_file_form cali_form_of_version(std::uint8_t record_version);
std::string_view cali_form_name(cali_file_form form);  // "text", "INI"

// The message box of a file that cannot be opened for reading (buttons OK and Cancel).
inline constexpr std::string_view kCaliFileErrorText = "Please confirm file again";
inline constexpr std::string_view kCaliFileErrorCaption = "File Error";

// Called, when given, with the message box's text and caption; the answer is not used.
using cali_file_error_handler = std::function<void(std::string_view text, std::string_view caption)>;

// One value of a working record as its file form gives it, under the name a
// comparison shows it by: the INI key, or a name for a value of the text form
// ("table_b[3].x", "cam0_l_boundary", "matrix[1][2]", "register[5]").
struct cali_field {
    std::string name;
    std::size_t offset = 0;  // where its bytes lie in the working record
    std::size_t size = 0;
    std::string value;  // the file form's text
};

}  // namespace kiv
