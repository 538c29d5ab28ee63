#include "console/fw_update_command.hpp"

#include <string>

#include "console/form1.hpp"
#include "console/module_open.hpp"
#include "console/outcome.hpp"
#include "fwupdate/fw_update.hpp"
#include "fwupdate/update_plan.hpp"
#include "hid/transport.hpp"
#include "log/log.hpp"

namespace kiv::console {

namespace {

constexpr const char* kDone = "Update kiv firmware done.\r\n";
constexpr const char* kFailed = "Fail to update kiv firmware.\r\n";

// The update type a button's caption names; -1 for none.
int type_of_caption(const std::string& caption) {
    if (caption.find("Normal") != std::string::npos) return update_type::normal;
    if (caption.find("Builder") != std::string::npos) return update_type::flash_layout;
    return -1;
}

}  // namespace

bool fw_update_command(UiPort& ui, std::string_view sender, const std::function<void(bool ok)>& update_returned) {
    kiv_dev_id id;
    const kiv_handle handle = open_module_or_fail(ui, kFailed, &id);
    if (handle == kInvalidHandle) return false;
    // Only the identifiers are kept: the update opens the module itself.
    kiv_close_dev(handle);

    const auto file = ui.pick_file(open_bin_file);
    if (!file) return false;

    const int type = type_of_caption(ui.text(sender));
    if (type < 0) {
        write_outcome(ui, "Please check Update mode.\r\n");
        return false;
    }
    const bool ok = fw_update_from_file(id.vid, id.pid, *file, type);
    if (update_returned) update_returned(ok);
    write_outcome(ui, "%s", ok ? kDone : kFailed);
    log_clear();
    return ok;
}

void Form1::Button8Click(std::string_view sender) { fw_update_command(ui_, sender); }

}  // namespace kiv::console
