/*
 * Only the outcome of the test result is used: show_outcome prints its lines and its success
 * becomes the return value.
 */
#include "console/i2c_test_command.hpp"

#include "console/outcome.hpp"
#include "ops/i2c_test.hpp"

namespace kiv::console {

bool i2c_test_command(UiPort& ui, ops::Session& session) {
    return show_outcome(ui, session, ops::test_i2c_path(session).outcome, ClearLog::when_not_run);
}

}  // namespace kiv::console
