/*
 * Runs the module's I2C path test and sorts the answer: `value` stays empty when the test could
 * not be run, while any code other than a pass is a failure that still carries the code.
 */
#include "ops/i2c_test.hpp"

#include <cstdio>

#include "kivlib/diag.hpp"
#include "ops/operation.hpp"

namespace kiv::ops {

Result<std::optional<std::uint8_t>> test_i2c_path(Session& session) {
    Operation op(session);
    Result<std::optional<std::uint8_t>> r;
    if (!op.open_first_known(r.outcome, "Fail to test I2C path.\r\n")) return r;
    std::uint8_t code = 0;
    if (!kiv_mt_cmd(op.module().handle(), i2c_test::item, i2c_test::parameter, &code)) {
        op.fail(r.outcome, op.exchange_failure(), "The I2C path test could not be run.",
                "Fail to test I2C path.\r\n");
        return r;
    }
    // Stored before the verdict so that a failed test reports it too; code 10 prints as result=a.
    r.value = code;
    if (code != i2c_test::pass) {
        char line[64];
        std::snprintf(line, sizeof line, "Fail to test I2C path fail, result=%x.", code);
        op.fail(r.outcome, ErrorCode::test_failed,
                "The module ran the test and reported a fault on its I2C path.", line);
        return r;
    }
    op.succeed(r.outcome, "Test I2C path Pass.\r\n");
    return r;
}

}  // namespace kiv::ops
