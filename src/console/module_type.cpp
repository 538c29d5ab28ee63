#include "console/module_type.hpp"

namespace kiv::console {

namespace {

struct ModuleType {
    std::uint16_t product;
    std::string_view label;
};

// 0x3003 is a known module (kiv_chk_dev finds it) without a type of its own.
constexpr ModuleType kModuleTypes[] = {
    {0x3001, "LMA"},      {0x3002, "LMB"},      {0x3004, "LMC"},       {0x3007, "LMD"},  {0x3008, "LME"},
    {0x3009, "LMF_X_KN"}, {0x3010, "LMA_X_R7"}, {0x3011, "LMF_XP_KN"}, {0x3014, "LMAF"},
};

}  // namespace

std::string_view module_type_label(std::uint16_t product_id) {
    for (const auto& t : kModuleTypes)
        if (t.product == product_id) return t.label;
    return "Error!";
}

}  // namespace kiv::console
