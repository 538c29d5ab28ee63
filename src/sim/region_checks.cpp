// The firmware's own checks behind the request bits of report 3.
//
// For now every check passes; the device-information checks (CRC of the
// version-string and model-configuration records against the header) and the
// code check (CRC of the code region against the header) replace these bodies.
#include "sim/module.hpp"

namespace kiv::sim {

bool SimModule::check_code_region() const { return true; }

bool SimModule::check_version_string_region() const { return true; }

bool SimModule::check_model_config_region() const { return true; }

}  // namespace kiv::sim
