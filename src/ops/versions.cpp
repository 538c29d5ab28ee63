/*
 * Opens the module, reports it through the callback, then reads its version record and splits it
 * into boot, normal and update texts.
 */
#include "ops/versions.hpp"

#include "kivlib/version_str.hpp"
#include "ops/operation.hpp"

namespace kiv::ops {

Result<ModuleVersions> read_versions(Session& session, const ModuleFound& found) {
    Operation op(session);
    Result<ModuleVersions> r;
    if (!op.open_first_known(r.outcome, "Fail to Get Version String.\r\n")) return r;
    // Set before the record is read, so a result whose read failed still carries the type.
    r.value.type = module_type_label(op.module().id().pid);
    if (found) found(op.module().ref());
    kiv_ver_str record;
    if (!get_ver_str(op.module().handle(), &record)) {
        op.fail(r.outcome, op.exchange_failure(), "The version strings could not be read.",
                "Fail to get version string.\r\n");
        return r;
    }
    r.value.versions = {record.text(ver_which::boot), record.text(ver_which::normal),
                        record.text(ver_which::update)};
    op.succeed(r.outcome, "Get version string done.\r\n");
    return r;
}

}  // namespace kiv::ops
