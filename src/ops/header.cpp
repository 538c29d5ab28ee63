#include "ops/header.hpp"

#include "kivlib/device_control.hpp"
#include "ops/operation.hpp"

namespace kiv::ops {

Result<kiv_fw_hdr> read_header(Session& session) {
    Operation op(session);
    Result<kiv_fw_hdr> r;
    // The console has always said this here, although it is about the header.
    if (!op.open_first_known(r.outcome, "Fail to get version string.\r\n")) return r;
    if (!kiv_get_fw_hdr(op.module().handle(), &r.value, nullptr)) {
        op.fail(r.outcome, op.exchange_failure(), "The firmware header could not be read.",
                "Fail to get fw header.\r\n");
        return r;
    }
    op.succeed(r.outcome, "Get fw header done.\r\n");
    return r;
}

}  // namespace kiv::ops
