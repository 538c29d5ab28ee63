// Legacy image files of the product 0x3001 module.
#include <cstddef>
#include <cstdint>

#include "fwupdate/legacy_image.hpp"
#include "log/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiv::fw_image_legacy image;
    kiv::MemoryImageSource source({data, size});
    if (kiv::load_fw_image_legacy(source, &image)) kiv::release_fw_image(&image);
    kiv::log_clear();
    return 0;
}
