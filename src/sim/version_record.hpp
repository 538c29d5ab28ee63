#pragma once
// A version-string record other than the one the firmware generation keeps:
// the 8-bit or the wide form on any firmware, or a record version word that
// no firmware uses.
#include <cstdint>
#include <optional>

#include "sim/module_state.hpp"

namespace kiv::sim {

enum class VersionRecordForm { wide, eight_bit };

// Rewrites the version-string record of the device information area (and its
// flash copy and header descriptor, length and CRC) from s.versions in `form`,
// with `record_version` in place of the form's own word when given.
void write_version_record_form(ModuleState& s, VersionRecordForm form,
                               std::optional<std::uint16_t> record_version);

}  // namespace kiv::sim
