// Flash builder files, as found beside the program.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fwupdate/flash_builder_file.hpp"
#include "log/log.hpp"

// Runs the flash builder loader over the input as an in-memory file, releases the image after a
// successful load, and empties the log between inputs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto image = std::make_unique<kiv::fw_image>();
    kiv::MemoryImageSource source({data, size});
    if (kiv::load_flash_builder_file(source, image.get())) kiv::release_fw_image(image.get());
    kiv::log_clear();
    return 0;
}
