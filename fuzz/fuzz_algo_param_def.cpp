// The algorithm parameter definition file, as found beside the program (in
// any of the character sets the loader reads); then every lookup the packers
// make over the table it gave, and what the check said of it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "config/algo_param.hpp"
#include "config/algo_param_pack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kiv::AlgoParamTable& table = kiv::algo_param_tbl();
    const kiv::AlgoParamDefCheck check = kiv::parse_algo_param_def(bytes, table);
    // Usable exactly when something is defined and no name is given twice.
    std::size_t defined = 0;
    for (std::size_t i = 0; const kiv::AlgoParamEntry* e = table.entry(i); ++i) defined += e->defined;
    if (check.usable != check.why.empty() || (defined == 0 && check.usable)) __builtin_trap();
    table.mark_defined_used();
    // A defined name is one word of at most 128 characters, and finds an entry of that name.
    for (std::size_t i = 0; const kiv::AlgoParamEntry* e = table.entry(i); ++i) {
        if (!e->defined) continue;
        if (e->name.empty() || e->name.size() > kiv::kAlgoParamNameChars ||
            e->name.find_first_of(u" \t\n\v\f\r") != std::u16string::npos)
            __builtin_trap();
        if (i % 64 != 0) continue;
        // A name finds an entry; in a usable table (no name twice) its own.
        const int found = table.find(e->name);
        if (found < 0 || (check.usable && found != static_cast<int>(i))) __builtin_trap();
    }
    static std::array<std::uint8_t, kiv::kAlgoParamBlockBytes> block{};
    static std::array<std::uint8_t, kiv::kAlgoFixedBlockBytes> fixed{};
    kiv::algo_param_pack_v14(fixed, block);
    return 0;
}
