/*
 * Answers questions about a module by scanning kModuleCatalogue from the top, either by the full
 * identifier through find_module_product() or by the product number alone, with a fixed answer
 * when no row fits.
 */
#include "hid/module_catalogue.hpp"

namespace kiv {

const ModuleProduct* find_module_product(kiv_dev_id id) {
    for (const auto& p : kModuleCatalogue)
        if (p.id == id) return &p;
    return nullptr;
}

bool is_module_identifier(kiv_dev_id id) {
    const ModuleProduct* p = find_module_product(id);
    // A row marked only for reconnecting counts too, such as product 0x8002 under kAltVendorId.
    return p && (p->searched || p->reconnect);
}

std::string_view module_type_label(std::uint16_t product_id) {
    for (const auto& p : kModuleCatalogue)
        if (p.id.pid == product_id && !p.type.empty()) return p.type;
    return "Error!";
}

bool takes_legacy_image(kiv_dev_id id) {
    const ModuleProduct* p = find_module_product(id);
    return p && p->legacy_image;
}

bool uses_older_mode_switch(kiv_dev_id id) {
    const ModuleProduct* p = find_module_product(id);
    return p && p->older_mode_switch;
}

std::uint32_t camera_count(std::uint16_t product_id) {
    for (const auto& p : kModuleCatalogue)
        if (p.id.pid == product_id) return p.cameras;
    return 2;
}

}  // namespace kiv
