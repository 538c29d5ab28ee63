// The algorithm parameter definition file, as found beside the program; then
// every lookup the packers make over the table it gave.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "config/algo_param.hpp"
#include "config/algo_param_pack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    kiv::AlgoParamTable& table = kiv::algo_param_tbl();
    kiv::parse_algo_param_def(in, table);
    table.mark_defined_used();
    // A defined name is one word of at most 128 characters, and finds an entry of that name.
    for (std::size_t i = 0; const kiv::AlgoParamEntry* e = table.entry(i); ++i) {
        if (!e->defined) continue;
        if (e->name.empty() || e->name.size() > kiv::kAlgoParamNameChars ||
            e->name.find_first_of(u" \t\n\v\f\r") != std::u16string::npos)
            __builtin_trap();
        if (i % 64 == 0 && table.find(e->name) < 0) __builtin_trap();
    }
    static std::array<std::uint8_t, kiv::kAlgoParamBlockBytes> block{};
    static std::array<std::uint8_t, kiv::kAlgoFixedBlockBytes> fixed{};
    kiv::algo_param_pack_v14(fixed, block);
    return 0;
}
