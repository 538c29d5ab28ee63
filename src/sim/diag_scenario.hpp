#pragma once
// The scenario keys of a module's service functions: the version-string
// record form, the camera register writes, the camera images and the I2C path
// test result (docs/simulator.md lists them).
#include <nlohmann/json.hpp>
#include <string>

#include "sim/module_state.hpp"

namespace kiv::sim {

// Reads the service-function keys of `module` into `s`, whose image has just been built from
// its versions (the version-string record is rebuilt in the form asked for).
// False and *error (naming the key under `where`) on a wrong type or value.
bool read_diag_keys(const nlohmann::json& module, const std::string& where, ModuleState& s,
                    std::string* error);

// Adds the keys that a saved state needs to restore `s`; the record form is
// saved with the device information area.
void write_diag_keys(nlohmann::ordered_json& module, const ModuleState& s);

}  // namespace kiv::sim
