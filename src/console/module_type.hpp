#pragma once
// The module type "Version InFo" shows, told by the product identifier alone.
#include <cstdint>
#include <string_view>

namespace kiv::console {

// "LMA" ... "LMAF" for the known products; "Error!" for any other (0x3003 included).
std::string_view module_type_label(std::uint16_t product_id);

}  // namespace kiv::console
