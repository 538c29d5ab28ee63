// Default model configuration table files: the first byte picks the table
// (V1.0_2, V1.1, V1.2), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fwupdate/default_model_cfg_file.hpp"
#include "log/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    constexpr kiv::DefaultModelCfgTable tables[] = {
        kiv::DefaultModelCfgTable::v1_0_2, kiv::DefaultModelCfgTable::v1_1, kiv::DefaultModelCfgTable::v1_2};
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    (void)kiv::check_default_model_cfg_file(tables[data[0] % 3], "fuzz.bin", file.size(), file);
    kiv::log_clear();
    return 0;
}
