/*
 * Sets up a complete simulated module: identifiers, mode and version strings first, then the flash
 * and the device information area derived from them. build_default_image erases both areas, writes
 * code and records, and fills the header last, because its descriptors hold the CRCs of bytes that
 * must already be in place. It takes everything from the state it is given, so a later change to a
 * version or the mode does not reach the areas until they are built again.
 */
#include "sim/default_image.hpp"

#include <algorithm>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "platform/module_vendor.hpp"
#include "sim/calibration_record.hpp"
#include "sim/firmware_generation.hpp"
#include "sim/layout.hpp"
#include "sim/model_config_record.hpp"

namespace kiv::sim {

namespace {

// Code bytes that differ with the version, so that two firmware versions
// really have different code (and CRCs).
void fill_code(std::span<std::uint8_t> out, const std::string& version, std::uint32_t salt) {
    // Version text and salt are mixed into a start value for a simple generator, so the same input
    // gives the same bytes. The salt keeps the normal and update regions apart even when their
    // version strings are equal, as they are by default. Unsigned overflow wraps and is part of
    // the calculation.
    std::uint32_t x = 2166136261u ^ salt;
    for (char c : version) x = (x ^ static_cast<std::uint8_t>(c)) * 16777619u;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // cycles.
        b = static_cast<std::uint8_t>(x >> 24);
    }
}

// `at` is the descriptor's place in the header, `offset` the region's flash address. `bytes` must
// have its final content and length, since the CRC is taken here.
void put_region(std::span<std::uint8_t> header, std::size_t at, std::uint32_t offset,
                std::span<const std::uint8_t> bytes) {
    codec::put_u32le(header, at + hdr::desc_offset, offset);
    codec::put_u32le(header, at + hdr::desc_length, static_cast<std::uint32_t>(bytes.size()));
    codec::put_u32le(header, at + hdr::desc_crc,
                     calc_crc32(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

}  // namespace

ModuleState default_module_state() {
    ModuleState s;
    s.normal_id = {platform::kModuleVendorId, kDefaultProduct};
    s.update_id = s.normal_id;
    s.flash_builder_id = s.normal_id;
    s.listed_id = s.normal_id;
    s.mode = FwMode::normal;
    s.versions = {kDefaultBootVersion, kDefaultCodeVersion, kDefaultCodeVersion};
    s.device_version = kDefaultDeviceVersion;
    // The calibration and model configuration versions are not set here; the build uses what
    // ModuleState starts with.
    build_default_image(s);
    return s;
}

void write_version_record(std::span<std::uint8_t> out, const VersionStrings& v) {
    // Clearing first leaves zeros behind each text that is shorter than its field.
    std::fill(out.begin(), out.begin() + verstr::wide_size, std::uint8_t{0});
    codec::put_u16le(out, 0, static_cast<std::uint16_t>(verstr::wide_size));
    codec::put_u16le(out, 2, verstr::wide_version);
    auto put_text = [&](std::size_t at, const std::string& text) {
        // Version strings are ASCII; a string that fills the field has no NUL.
        const std::size_t n = std::min(text.size(), verstr::field_chars);
        // Each character becomes 16 bits. The cast through uint8_t keeps a negative char from
        // being sign-extended.
        for (std::size_t i = 0; i < n; ++i)
            codec::put_u16le(out, at + 2 * i, static_cast<std::uint8_t>(text[i]));
    };
    put_text(verstr::boot, v.boot);
    put_text(verstr::normal, v.normal);
    put_text(verstr::update, v.update);
}

void build_default_image(ModuleState& s) {
    namespace L = default_layout;
    s.flash.assign(kFlashSize, 0xFF);
    s.device_info.assign(kDeviceInfoSize, 0xFF);
    std::span<std::uint8_t> flash(s.flash);
    std::span<std::uint8_t> info(s.device_info);

    auto normal = flash.subspan(L::normal_code, L::normal_code_len);
    auto boot = flash.subspan(L::boot_loader, L::boot_loader_len);
    auto update = flash.subspan(L::update_code, L::update_code_len);
    fill_code(normal, s.versions.normal, 1);
    fill_code(boot, s.versions.boot, 2);
    fill_code(update, s.versions.update, 3);

    // The records live in the device information area; the flash keeps copies
    // at the header's addresses.
    // Older firmware keeps the 184-byte 8-bit record.
    auto ver = info.subspan(devinfo::version_string, verstr::wide_size);
    // The span is cut to the length the writer returns, so that the flash copy and the descriptor
    // cover the record alone.
    ver = ver.first(write_version_record_for(ver, s.versions));
    std::copy(ver.begin(), ver.end(), flash.begin() + L::version_string);
    auto model = info.subspan(devinfo::model_config, L::model_config_len);
    write_model_config_record(model, s.model_config_version, s.normal_id);
    std::copy(model.begin(), model.end(), flash.begin() + L::model_config);
    auto cali = flash.subspan(L::calibration, L::calibration_len);
    // This record is written to the flash only, with no copy in the device information area.
    cali = cali.first(write_calibration_record(cali, s.calibration_version));

    auto header = info.subspan(devinfo::header, hdr::size);
    // The zeros replace the 0xFF from the start of the build in header bytes that no line below
    // sets.
    std::fill(header.begin(), header.end(), std::uint8_t{0});
    codec::put_u32le(header, hdr::head_word, 1);
    header[hdr::mode_byte] = s.mode == FwMode::update ? 1 : 0;
    put_region(header, hdr::update_code, L::update_code, update);
    put_region(header, hdr::normal_code, L::normal_code, normal);
    put_region(header, hdr::calibration, L::calibration, cali);
    put_region(header, hdr::version_string, L::version_string, ver);
    put_region(header, hdr::model_config, L::model_config, model);
}

}  // namespace kiv::sim
