#pragma once
// A USB identifier pair: the vendor, then the product.
#include <cstdint>

namespace kiv {

struct kiv_dev_id {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    friend constexpr bool operator==(const kiv_dev_id&, const kiv_dev_id&) = default;
};

}  // namespace kiv
