/*
 * Takes a record version to the form its file has, by way of the working version, and gives each
 * form its word for messages.
 */
#include "config/cali_file.hpp"

#include "config/cali_info.hpp"

namespace kiv {

cali_file_form cali_form_of_version(std::uint8_t record_version) {
    switch (cali_work_version(record_version)) {
        case 6:
            return cali_file_form::text;
        case 10:
            return cali_file_form::ini;
        default:
            return cali_file_form::none;
    }
}

std::string_view cali_form_name(cali_file_form form) {
    switch (form) {
        case cali_file_form::text:
            return "text";
        case cali_file_form::ini:
            return "INI";
        // Leaving the switch here lets a value outside the enumeration end in the same "none".
        case cali_file_form::none:
            break;
    }
    return "none";
}

}  // namespace kiv
