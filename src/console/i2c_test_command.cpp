#include "console/i2c_test_command.hpp"

#include "console/form1.hpp"
#include "console/module_open.hpp"
#include "console/outcome.hpp"
#include "hid/transport.hpp"
#include "kivlib/diag.hpp"
#include "log/log.hpp"

namespace kiv::console {

bool i2c_test_command(UiPort& ui, std::optional<std::uint8_t>* result) {
    kiv_dev_id id;
    kiv_handle handle = open_module_or_fail(ui, "Fail to test I2C path.\r\n", &id);
    if (handle == kInvalidHandle) return false;
    std::uint8_t code = 0;
    bool ran = kiv_mt_cmd(handle, i2c_test::item, i2c_test::parameter, &code);
    kiv_close_dev(handle);
    if (!ran) {
        write_outcome(ui, "Fail to test I2C path.\r\n");
        log_clear();
        return false;
    }
    if (result) *result = code;
    if (code != i2c_test::pass) {
        write_outcome(ui, "Fail to test I2C path fail, result=%x.", code);
        return false;
    }
    write_outcome(ui, "Test I2C path Pass.\r\n");
    return true;
}

void Form1::Button14Click() { i2c_test_command(ui()); }

}  // namespace kiv::console
