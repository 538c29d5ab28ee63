#include "ops/versions.hpp"

#include "kivlib/version_str.hpp"
#include "ops/operation.hpp"

namespace kiv::ops {

Result<Versions> read_versions(Session& session, const ModuleFound& found) {
    Operation op(session);
    Result<Versions> r;
    if (!op.open_first_known(r.outcome, "Fail to Get Version String.\r\n")) return r;
    if (found) found(op.module().ref());
    kiv_ver_str record;
    if (!get_ver_str(op.module().handle(), &record)) {
        op.fail(r.outcome, op.exchange_failure(), "The version strings could not be read.",
                "Fail to get version string.\r\n");
        return r;
    }
    r.value = {record.text(ver_which::boot), record.text(ver_which::normal), record.text(ver_which::update)};
    op.succeed(r.outcome, "Get version string done.\r\n");
    return r;
}

}  // namespace kiv::ops
