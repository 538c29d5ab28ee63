// Version strings: both record forms and their texts, the conversion of the
// 8-bit form to the wide one, the normal code version patched in from an image,
// the text conversions behind them, and the version number parser.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "codec/text.hpp"
#include "fwupdate/image_file.hpp"
#include "fwupdate/legacy_image.hpp"
#include "fwupdate/ver_str_patch.hpp"
#include "kivlib/version_str.hpp"
#include "log/log.hpp"

namespace {

template <std::size_t N>
void fill(std::array<std::uint8_t, N>& out, const std::uint8_t* data, std::size_t size) {
    out.fill(0);
    std::copy_n(data, std::min(size, N), out.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    constexpr int kAll[] = {ver_which::boot, ver_which::normal, ver_which::update};

    kiv_ver_str wide;
    fill(wide.bytes, data, size);
    kiv_ver_str_8bit narrow;
    fill(narrow.bytes, data, size);
    for (int which : kAll) {
        (void)wide.text(which);
        (void)narrow.text(which);
    }
    kiv_ver_str widened;
    ver_str_to_wide(&widened, narrow);
    for (int which : kAll)
        if (widened.text(which) != narrow.text(which)) std::abort();  // the conversion loses nothing

    // The patch: the module's record is the input, the image's copy the input read backwards.
    static const auto image = std::make_unique<fw_image>();
    image->ver_str_area.fill(0);
    for (std::size_t i = 0; i < std::min(size, image->ver_str_area.size()); ++i)
        image->ver_str_area[i] = data[size - 1 - i];
    kiv_ver_str patched = wide;
    patch_normal_code_version(patched, *image);
    fw_image_legacy legacy;
    std::copy_n(image->ver_str_area.begin(), legacy.ver_str.bytes.size(), legacy.ver_str.bytes.begin());
    kiv_ver_str_8bit patched_narrow = narrow;
    patch_normal_code_version(patched_narrow, legacy);

    // The text conversions settle after one pass: what comes out converts to itself.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string once = codec::utf16_to_utf8(codec::utf8_to_utf16(text));
    if (codec::utf16_to_utf8(codec::utf8_to_utf16(once)) != once) std::abort();
    (void)codec::utf16_to_utf8(codec::cp1252_to_utf16(text));

    std::uint64_t number = 0;
    (void)parse_fw_ver(&number, text);
    for (int which : kAll) (void)parse_fw_ver(&number, wide.text(which));
    log_clear();
    return 0;
}
