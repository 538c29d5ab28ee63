#pragma once
// The module's type and its three firmware version strings.
#include <functional>
#include <string_view>

#include "ops/outcome.hpp"
#include "ops/session.hpp"

namespace kiv::ops {

// Called once the module was found, before it is asked for anything.
using ModuleFound = std::function<void(const ModuleRef&)>;

struct ModuleVersions {
    std::string_view type;  // the catalogue's type name; empty when no module was found
    Versions versions;      // empty when they could not be read
};

// Finds the first known module (or the chosen one), names its type and reads
// its version-string record (either form). Console lines:
// "Get version string done.\r\n", "Fail to get version string.\r\n"; "Fail to
// Get Version String.\r\n" when no module is found.
Result<ModuleVersions> read_versions(Session& session, const ModuleFound& found = {});

}  // namespace kiv::ops
