#pragma once
// Every product rule of the program in one table: which modules the program
// looks for and in which order, which identifiers a module may come back under
// after a reset, and per product its type name, whether it takes the legacy
// image file, whether it switches modes the older way, how many cameras the
// suspend commands address and which module the start-up Reset is meant for.
// Nothing else hard-codes a product identifier.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hid/device_id.hpp"
#include "platform/module_vendor.hpp"

namespace kiv {

inline constexpr std::uint16_t kModuleVendorId = platform::kModuleVendorId;
inline constexpr std::uint16_t kAltVendorId = 0x093A;  // a vendor some modules reconnect under
// Whether `vendor` is the modules' own vendor (whatever the product).
inline bool is_module_vendor(std::uint16_t vendor) { return vendor == kModuleVendorId; }

struct ModuleProduct {
    kiv_dev_id id;
    std::string_view type;   // the type name the console shows; empty: none
    bool searched;           // a known module: the first-known-module search tries it, in table order
    bool reconnect;          // a module may come back under it after a reset
    bool legacy_image;       // takes the legacy image file, and only the normal-code update
    bool older_mode_switch;  // older header layout: the header's mode bit tells the mode, and a switch
                             // resets through the header's reset request
    std::uint8_t cameras;    // how many cameras the suspend commands address
    bool reset_target;       // the module the start-up Reset opens
};

// clang-format off
inline constexpr ModuleProduct kModuleCatalogue[] = {
    // id                          type         searched reconnect legacy older  cameras reset
    {{kModuleVendorId, 0x3001}, "LMA",       true,  true,  true,  true,  2, false},
    {{kModuleVendorId, 0x3002}, "LMB",       true,  true,  false, false, 3, false},
    {{kModuleVendorId, 0x3003}, "",          true,  false, false, false, 2, false},
    {{kModuleVendorId, 0x3004}, "LMC",       true,  true,  false, false, 2, false},
    {{kModuleVendorId, 0x3007}, "LMD",       true,  false, false, false, 2, false},
    {{kModuleVendorId, 0x3008}, "LME",       true,  true,  false, false, 2, true},
    {{kModuleVendorId, 0x3009}, "LMF_X_KN",  true,  true,  false, true,  2, false},
    {{kModuleVendorId, 0x3010}, "LMA_X_R7",  true,  false, false, false, 2, false},
    {{kModuleVendorId, 0x3011}, "LMF_XP_KN", true,  false, false, false, 2, false},
    {{kModuleVendorId, 0x3014}, "LMAF",      true,  true,  false, false, 2, false},
    {{kAltVendorId,    0x8002}, "",          false, true,  false, false, 2, false},
    {{kAltVendorId,    0x9999}, "",          false, true,  false, false, 2, false},
};
// clang-format on

namespace catalogue_detail {
template <bool ModuleProduct::*Column>
constexpr std::size_t rows_with() {
    std::size_t n = 0;
    for (const auto& p : kModuleCatalogue) n += (p.*Column) ? 1 : 0;
    return n;
}
template <bool ModuleProduct::*Column>
constexpr auto ids_with() {
    std::array<kiv_dev_id, rows_with<Column>()> ids{};
    std::size_t i = 0;
    for (const auto& p : kModuleCatalogue)
        if (p.*Column) ids[i++] = p.id;
    return ids;
}
}  // namespace catalogue_detail

// The known modules in the order the first-known-module search tries them.
inline constexpr auto kKnownModules = catalogue_detail::ids_with<&ModuleProduct::searched>();
// The identifiers, besides the awaited one, that a module may come back under after a reset.
inline constexpr auto kReconnectIdentifiers = catalogue_detail::ids_with<&ModuleProduct::reconnect>();
static_assert(catalogue_detail::rows_with<&ModuleProduct::reset_target>() == 1,
              "one module for the start-up Reset");
// The module the start-up Reset opens.
inline constexpr kiv_dev_id kResetTarget = [] {
    for (const auto& p : kModuleCatalogue)
        if (p.reset_target) return p.id;
    return kiv_dev_id{};
}();

// The row of `id`; null for an identifier the program does not know.
const ModuleProduct* find_module_product(kiv_dev_id id);
// Whether `id` is one a module can have: a known module, or one it may come back under.
bool is_module_identifier(kiv_dev_id id);
// The type name by the product identifier alone; "Error!" for a product without one.
std::string_view module_type_label(std::uint16_t product_id);
// Whether the module takes the legacy image file (and only the normal-code update).
bool takes_legacy_image(kiv_dev_id id);
// Whether the module reads and switches its mode the older way (vendor and product compared).
bool uses_older_mode_switch(kiv_dev_id id);
// How many cameras the suspend commands address, by the product identifier alone.
std::uint32_t camera_count(std::uint16_t product_id);

}  // namespace kiv
