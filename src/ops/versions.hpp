#pragma once
// The module's type and its three firmware version strings.
#include <functional>

#include "ops/outcome.hpp"
#include "ops/session.hpp"

namespace kiv::ops {

// Called once the module was found, before it is asked for anything.
using ModuleFound = std::function<void(const ModuleRef&)>;

// Finds the first known module (or the chosen one) and reads its version-string
// record (either form); `value` holds the boot, normal and update strings,
// empty after a failure. The type is the outcome's module's. Console lines:
// "Get version string done.\r\n", "Fail to get version string.\r\n"; "Fail to
// Get Version String.\r\n" when no module is found.
Result<Versions> read_versions(Session& session, const ModuleFound& found = {});

}  // namespace kiv::ops
