#pragma once
// The module's firmware header.
#include "kivlib/fw_hdr.hpp"
#include "ops/outcome.hpp"
#include "ops/session.hpp"

namespace kiv::ops {

// Finds the first known module (or the chosen one) and reads its firmware
// header into `value`. Console lines: "Get fw header done.\r\n", "Fail to get
// fw header.\r\n"; "Fail to get version string.\r\n" (sic) when no module is found.
Result<kiv_fw_hdr> read_header(Session& session);

}  // namespace kiv::ops
