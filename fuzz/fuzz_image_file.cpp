// Image files as kivtool reads them: from a real file, opened through the
// input-file check and read through the file-backed source, by each loader.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fwupdate/flash_builder_file.hpp"
#include "fwupdate/image_file.hpp"
#include "fwupdate/image_source.hpp"
#include "fwupdate/legacy_image.hpp"
#include "log/log.hpp"
#include "platform/input_file.hpp"

namespace {

// One in-memory file for the whole run, named through /proc so that it is
// opened by path like the operator's file.
int memory_file() {
    static const int fd = [] {
        const int f = ::memfd_create("fuzz_image_file", 0);
        if (f < 0) std::abort();
        return f;
    }();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    const int fd = memory_file();
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    static const auto image = std::make_unique<fw_image>();

    std::string error;
    platform::InputFilePtr file = platform::open_input_file(path, &error);
    if (!file) std::abort();  // a regular file: the check must let it through
    FileImageSource source(file.get());
    if (load_fw_image_without_module(source, image.get())) release_fw_image(image.get());
    if (source.seek(0) && load_flash_builder_file(source, image.get())) release_fw_image(image.get());
    fw_image_legacy legacy;
    if (source.seek(0) && load_fw_image_legacy(source, &legacy)) release_fw_image(&legacy);
    log_clear();
    return 0;
}
