// Full image files: every header and region field comes from the input.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fwupdate/image_file.hpp"
#include "hid/transport.hpp"
#include "log/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One image for the whole run, as a reused image must not carry old bytes into a load.
    static const auto image = std::make_unique<kiv::fw_image>();
    kiv::MemoryImageSource source({data, size});
    // The seeds name this module, so the identifier match and the last row are reached.
    if (kiv::load_fw_image(kiv::kModuleVendorId, 0x3008, source, image.get()))
        kiv::release_fw_image(image.get());
    kiv::log_clear();
    return 0;
}
