// Which normal code is installed: the flash builder is an ordinary normal code
// as far as flash and header go, told apart only by the marker its code
// starts with. A module whose installed normal code carries it starts the
// flash builder (firmware mode 0x49) where it would start its normal code.
#include <algorithm>
#include <string_view>

#include "codec/bytes.hpp"
#include "sim/layout.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

namespace {
constexpr std::string_view kFlashBuilderMarker = "KIVFLASHBUILDER";
}  // namespace

bool SimModule::normal_code_is_flash_builder() const {
    const std::size_t at = codec::get_u32le(header(), hdr::normal_code + hdr::desc_offset);
    const std::size_t length = codec::get_u32le(header(), hdr::normal_code + hdr::desc_length);
    if (length < kFlashBuilderMarker.size() || !codec::fits(s_.flash.size(), at, kFlashBuilderMarker.size()))
        return false;
    return std::equal(kFlashBuilderMarker.begin(), kFlashBuilderMarker.end(),
                      s_.flash.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace kiv::sim
