/*
 * Finds a name's index in one program-wide table and uses it to store or fetch a float in the
 * caller's record. Storing also marks the entry used, which makes the INI writer include it.
 */
#include "config/cali_param.hpp"

#include "codec/text.hpp"
#include "config/record_fields.hpp"

namespace kiv {

cali_param_table& cali_param_tbl() {
    static cali_param_table table;
    return table;
}

int cali_param_find(std::string_view name) {
    const std::string_view wanted = codec::utf8_prefix_units(name, kCaliParamNameChars);
    const cali_param_table& table = cali_param_tbl();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!table[i].defined) continue;
        // Both names are cut to the same length, so names that differ only beyond it count as
        // equal and the lower index wins.
        if (codec::utf8_prefix_units(table[i].name, kCaliParamNameChars) == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

bool cali_param_store(std::span<std::uint8_t> values, std::string_view name, float value) {
    const int index = cali_param_find(name);
    if (index < 0) return false;
    // Index 3 goes to bytes 12 to 15.
    put_f32le(values, 4 * static_cast<std::size_t>(index), value);
    cali_param_tbl()[static_cast<std::size_t>(index)].used = 1;
    return true;
}

float cali_param_fetch(std::span<const std::uint8_t> values, std::string_view name) {
    const int index = cali_param_find(name);
    if (index < 0) return 0.0f;
    return get_f32le(values, 4 * static_cast<std::size_t>(index));
}

void cali_param_mark_defined_used() {
    for (auto& entry : cali_param_tbl())
        if (entry.defined) entry.used = 1;
}

}  // namespace kiv
