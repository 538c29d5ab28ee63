/*
 * Decides from the normal code's version string which firmware generation the module acts as, and
 * picks the code it starts with. The dotted version becomes one integer, so a single comparison
 * selects the 8-bit or the wide version record. Booting is separate: it weighs a one-shot request,
 * the stored mode and a simulated fault.
 */
#include "sim/firmware_generation.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "codec/bytes.hpp"
#include "sim/default_image.hpp"
#include "sim/layout.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

namespace {
constexpr std::uint64_t kFirstR156Firmware = 2000211030001ull;  // 2.2.1103.1
constexpr std::size_t k8BitFieldBytes = 60;
constexpr std::size_t k8BitBoot = 4, k8BitNormal = 64, k8BitUpdate = 124;
}  // namespace

// Comparing the results orders versions field by field while the last three fields stay below
// 10000: 2.2.1103.1 gives 2000211030001. A sign, a space or a field beyond 32 bits yields nothing.
std::optional<std::uint64_t> version_number(std::string_view text) {
    std::uint64_t fields[4] = {};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
        std::uint32_t v = 0;
        auto [next, ec] = std::from_chars(p, end, v);
        if (ec != std::errc()) return std::nullopt;
        fields[i] = v;
        p = next;
    }
    return fields[0] * 1000000000000ull + fields[1] * 100000000ull + fields[2] * 10000ull + fields[3];
}

bool is_older_firmware(const VersionStrings& v) {
    const auto n = version_number(v.normal);
    return n && *n < kFirstR156Firmware;
}

void write_version_record_8bit(std::span<std::uint8_t> out, const VersionStrings& v) {
    std::fill(out.begin(), out.begin() + kVersionRecord8BitSize, std::uint8_t{0});
    codec::put_u16le(out, 0, static_cast<std::uint16_t>(kVersionRecord8BitSize));
    codec::put_u16le(out, 2, kVersionRecord8BitVersion);
    auto put_text = [&](std::size_t at, const std::string& text) {
        // Cutting at 60 bytes keeps a long text out of the next field; a shorter one keeps the
        // zeros filled in above.
        std::copy_n(text.begin(), std::min(text.size(), k8BitFieldBytes), out.begin() + at);
    };
    put_text(k8BitBoot, v.boot);
    put_text(k8BitNormal, v.normal);
    put_text(k8BitUpdate, v.update);
}

std::size_t write_version_record_for(std::span<std::uint8_t> out, const VersionStrings& v) {
    if (is_older_firmware(v)) {
        write_version_record_8bit(out, v);
        return kVersionRecord8BitSize;
    }
    write_version_record(out, v);
    return verstr::wide_size;
}

FwMode SimModule::boot() {
    range_check_ = {};
    // The one-shot request is used up here and outranks the stored mode, so the following boot
    // goes by the header again.
    if (start_update_code_once_) {
        start_update_code_once_ = false;
        return FwMode::update;
    }
    const FwMode mode = mode_after_restart();
    if (mode == FwMode::update && s_.faults.update_code_broken) {
        // The boot loader will not start a broken update code: it clears the
        // mode bit and starts the normal code.
        header()[hdr::mode_byte] &= static_cast<std::uint8_t>(~1u);
        return FwMode::normal;
    }
    return mode;
}

}  // namespace kiv::sim
