#pragma once
// What the program says at the end of a command on several modules: a table
// with a line per module, or with --json one document with a part per module.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "station_run.hpp"

namespace kiv::tool {

// The table and a last line that counts the results:
//   PLACE  MODULE     NORMAL BEFORE  NORMAL AFTER  TIME   RESULT
//   sim-1  1209:3008  2.3.1204.1     2.3.1300.1    4.2 s  OK
std::string station_table(const std::vector<ModuleRun>& runs);

// The --json document: the command, whether every module succeeded, and the modules' parts in order.
nlohmann::json station_document(const std::string& command, const std::vector<ModuleRun>& runs,
                                bool interrupted);

}  // namespace kiv::tool
