/*
 * Turns structs of regions into image files in two layouts. A full image puts each region at its
 * flash address behind two headers and is refused when regions overlap; legacy and flash builder
 * files share a sequential layout in which the parts simply follow one another. Lengths and CRCs
 * are computed from the region bytes during the build, so contents may be edited freely before it.
 * Addresses are not recomputed there: after a size change, pack_regions or the caller has to move
 * the regions first.
 */
#include "kivimage/image_builder.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "platform/output_file.hpp"

namespace kiv::imagebuild {

using codec::put_u16le;
using codec::put_u32le;

namespace {

/* Header, 68 bytes, little-endian:
 *   0 head word   4 mode byte   8 update code (offset, length, CRC)
 *   20 normal code   32 calibration   44 version string   56 model config */
constexpr std::size_t kHdrSize = 68;
constexpr std::size_t kUpdateDesc = 8, kNormalDesc = 20, kCaliDesc = 32, kVerStrDesc = 44, kModelCfgDesc = 56;
constexpr std::size_t kExtraHdrSize = 20;
// File offset of flash address 0: 68 + 20 = 88. The 64-bit type keeps sums with a high 32-bit
// region address from wrapping.
constexpr std::uint64_t kRegionBase = kHdrSize + kExtraHdrSize;

std::uint32_t crc_of(const Bytes& b) { return calc_crc32(b.data(), static_cast<std::uint32_t>(b.size())); }

// Fills one descriptor of three 32-bit words, 12 bytes, which is why the descriptor offsets step
// by 12 and the last one, at 56, ends exactly at 68. Length and CRC come from the same bytes and
// so cannot disagree.
void put_desc(Bytes& hdr, std::size_t at, std::uint32_t offset, const Bytes& region) {
    put_u32le(hdr, at, offset);
    put_u32le(hdr, at + 4, static_cast<std::uint32_t>(region.size()));
    put_u32le(hdr, at + 8, crc_of(region));
}

Bytes header_with(std::uint32_t head_word, std::uint8_t mode_byte) {
    Bytes hdr(kHdrSize, 0);
    put_u32le(hdr, 0, head_word);
    hdr[4] = mode_byte;
    return hdr;
}

// Sixty units take 120 bytes, so a field at 4 ends where the next begins, at 124. A text of 60 or
// more characters fills its field and leaves no terminating zero. The caller supplies a zeroed
// record, which pads shorter texts.
void put_ascii_wide(Bytes& rec, std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 60); ++i)
        put_u16le(rec, at + 2 * i, static_cast<std::uint8_t>(text[i]));
}

void put_ascii(Bytes& rec, std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 60); ++i)
        rec[at + i] = static_cast<std::uint8_t>(text[i]);
}

Bytes header_copy_of(const FullImage& image) {
    Bytes copy = full_image_header(image);
    // Pads first, then cuts: a copy length of 100 gives the 68 header bytes and 32 bytes of 0xFF,
    // while 16 gives just the first 16 header bytes.
    copy.resize(std::max<std::size_t>(image.header_copy_length, kHdrSize), 0xFF);
    copy.resize(image.header_copy_length);
    return copy;
}

}  // namespace

Bytes pattern_bytes(std::size_t size, std::uint32_t seed) {
    Bytes out(size);
    // The multiplier drives neighbouring seeds such as 1 and 2 far apart, and the added constant
    // keeps seed 0 from starting at state 0, where the shifts below would yield zeros for ever.
    // Size plays no part, so a longer run begins with the bytes of a shorter one.
    std::uint32_t x = seed * 2654435761u + 0x9E3779B9u;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return out;
}

Bytes flash_builder_code(std::size_t size) {
    // The marker must fit whole, so a size below its 15 bytes is raised to 15.
    Bytes code = pattern_bytes(std::max(size, kFlashBuilderMarker.size()), 0xF1A5);
    std::copy(kFlashBuilderMarker.begin(), kFlashBuilderMarker.end(), code.begin());
    return code;
}

/* Version-string record: 0 length, 2 record version, then boot, normal and
 * update code text; 60 UTF-16 units each at 4, 124, 244 (0x101) or 60 bytes
 * each at 4, 64, 124 (0x100). */
Bytes ver_str_wide(const Versions& v) {
    Bytes rec(364, 0);
    put_u16le(rec, 0, 364);
    put_u16le(rec, 2, 0x101);
    put_ascii_wide(rec, 4, v.boot);
    put_ascii_wide(rec, 124, v.normal);
    put_ascii_wide(rec, 244, v.update);
    return rec;
}

Bytes ver_str_8bit(const Versions& v) {
    Bytes rec(184, 0);
    put_u16le(rec, 0, 184);
    put_u16le(rec, 2, 0x100);
    put_ascii(rec, 4, v.boot);
    put_ascii(rec, 64, v.normal);
    put_ascii(rec, 124, v.update);
    return rec;
}

Bytes model_cfg_record(std::uint16_t version, std::uint16_t vid, std::uint16_t pid, std::uint16_t length) {
    // At least 8 bytes are held while the four words are written, then the record is cut to the
    // requested length. A length of 6 thus keeps its length word 6 but loses the second
    // identifier.
    Bytes rec(std::max<std::size_t>(length, 8), 0);
    put_u16le(rec, 0, length);
    put_u16le(rec, 2, version);
    const bool layout1 = version == 0x100 || version == 0x101 || version == 0x112 || version == 0x113;
    put_u16le(rec, 4, layout1 ? pid : vid);
    put_u16le(rec, 6, layout1 ? vid : pid);
    rec.resize(length);
    return rec;
}

FullImage default_full_image(const ImageIdentity& id, const Versions& v, std::size_t normal_code_size) {
    FullImage image;
    // Each region gets its own seed, so a mix-up between regions shows in the bytes. Normal code
    // may grow to 0x20000 bytes before it runs into the boot loader and build_full_image refuses
    // the image.
    image.normal_code = {0x00000, pattern_bytes(normal_code_size, 1)};
    image.boot_loader = {0x20000, pattern_bytes(0x400, 2)};
    image.update_code = {0x24000, pattern_bytes(0x1000, 3)};
    image.calibration = {0x3C000, pattern_bytes(0x200, 4)};
    image.header_copy_address = 0x3D000;
    image.version_string = {0x3E000, ver_str_wide(v)};
    image.model_config = {0x3F000, model_cfg_record(id.model_cfg_version, id.vid, id.pid, 0x1000)};
    return image;
}

void pack_regions(FullImage& image) {
    image.normal_code.address = 0;
    // The other regions lie in the flash layout window, which starts at 0x20000.
    std::uint32_t next = 0x20000;
    // Sizes must be final before this runs, header_copy_length included, since each address is the
    // sum of the sizes before it. With update code of 0x1000 bytes and a boot loader of 0x400, the
    // boot loader lands at 0x21000 and the header copy at 0x21400.
    auto place = [&](std::uint32_t& address, std::size_t size) {
        address = next;
        next += static_cast<std::uint32_t>(size);
    };
    place(image.update_code.address, image.update_code.bytes.size());
    place(image.boot_loader.address, image.boot_loader.bytes.size());
    place(image.header_copy_address, image.header_copy_length);
    place(image.version_string.address, image.version_string.bytes.size());
    place(image.model_config.address, image.model_config.bytes.size());
    place(image.calibration.address, image.calibration.bytes.size());
}

Bytes full_image_header(const FullImage& image) {
    Bytes hdr = header_with(image.head_word, image.mode_byte);
    put_desc(hdr, kUpdateDesc, image.update_code.address, image.update_code.bytes);
    put_desc(hdr, kNormalDesc, image.normal_code.address, image.normal_code.bytes);
    put_desc(hdr, kCaliDesc, image.calibration.address, image.calibration.bytes);
    put_desc(hdr, kVerStrDesc, image.version_string.address, image.version_string.bytes);
    put_desc(hdr, kModelCfgDesc, image.model_config.address, image.model_config.bytes);
    return hdr;
}

/* Extra header, 20 bytes: header copy offset and length, boot loader offset,
 * length and CRC. */
Bytes full_image_extra_header(const FullImage& image) {
    // Covers the two regions the main header has no descriptor for. The header copy gets an offset
    // and a length but no CRC.
    Bytes extra(kExtraHdrSize, 0);
    put_u32le(extra, 0, image.header_copy_address);
    put_u32le(extra, 4, image.header_copy_length);
    put_u32le(extra, 8, image.boot_loader.address);
    put_u32le(extra, 12, static_cast<std::uint32_t>(image.boot_loader.bytes.size()));
    put_u32le(extra, 16, crc_of(image.boot_loader.bytes));
    return extra;
}

bool build_full_image(const FullImage& image, Bytes* out, std::string* error) {
    struct Placed {
        const char* name;
        std::uint64_t at;
        const Bytes* bytes;
    };
    // Must outlive `regions`, which keeps a pointer to it.
    const Bytes header_copy = header_copy_of(image);
    std::vector<Placed> regions = {
        {"normal code", image.normal_code.address, &image.normal_code.bytes},
        {"update code", image.update_code.address, &image.update_code.bytes},
        {"boot loader", image.boot_loader.address, &image.boot_loader.bytes},
        {"header copy", image.header_copy_address, &header_copy},
        {"version string", image.version_string.address, &image.version_string.bytes},
        {"model config", image.model_config.address, &image.model_config.bytes},
        {"calibration", image.calibration.address, &image.calibration.bytes},
    };
    // Once sorted by address, comparing each region with its successor is enough to find an
    // overlap. A region ending exactly where the next starts passes.
    std::sort(regions.begin(), regions.end(), [](const Placed& a, const Placed& b) { return a.at < b.at; });
    for (std::size_t i = 1; i < regions.size(); ++i) {
        const Placed& prev = regions[i - 1];
        if (prev.at + prev.bytes->size() > regions[i].at) {
            *error = std::string("the ") + prev.name + " overlaps the " + regions[i].name;
            // *out is untouched on this path.
            return false;
        }
    }
    std::uint64_t end = kRegionBase;
    for (const Placed& r : regions) end = std::max(end, kRegionBase + r.at + r.bytes->size());

    Bytes file(end, 0xFF);
    const Bytes hdr = full_image_header(image);
    const Bytes extra = full_image_extra_header(image);
    std::copy(hdr.begin(), hdr.end(), file.begin());
    std::copy(extra.begin(), extra.end(), file.begin() + kHdrSize);
    for (const Placed& r : regions)
        std::copy(r.bytes->begin(), r.bytes->end(), file.begin() + kRegionBase + r.at);
    *out = std::move(file);
    return true;
}

LegacyImage default_legacy_image(const Versions& v, std::size_t normal_code_size) {
    return {0, pattern_bytes(normal_code_size, 11), pattern_bytes(0x100, 12), ver_str_8bit(v)};
}

namespace {
// The sequential layout the legacy image and the flash builder file share.
Bytes sequential_file(std::uint32_t code_offset, const Bytes& code, const Bytes& calibration,
                      const Bytes& ver_str) {
    // Update code and model config descriptors stay zero, as these files carry neither part.
    Bytes hdr = header_with(0, 0);
    put_desc(hdr, kNormalDesc, code_offset, code);
    // Offset 0 is stored for both later parts; their place follows from the lengths before them.
    // In the default legacy image the version string starts at 68 + 0 + 4096 + 256 = 4420.
    put_desc(hdr, kCaliDesc, 0, calibration);
    put_desc(hdr, kVerStrDesc, 0, ver_str);
    Bytes file = hdr;
    file.resize(file.size() + code_offset, 0xFF);
    file.insert(file.end(), code.begin(), code.end());
    file.insert(file.end(), calibration.begin(), calibration.end());
    file.insert(file.end(), ver_str.begin(), ver_str.end());
    return file;
}
}  // namespace

Bytes build_legacy_image(const LegacyImage& image) {
    return sequential_file(image.normal_code_offset, image.normal_code, image.calibration, image.ver_str);
}

FlashBuilderFile default_flash_builder_file(const Versions& v, std::size_t code_size) {
    // The empty calibration adds no bytes, so the version string directly follows the code.
    return {0, flash_builder_code(code_size), {}, ver_str_wide(v)};
}

Bytes build_flash_builder_file(const FlashBuilderFile& file) {
    return sequential_file(file.code_offset, file.code, file.calibration, file.ver_str);
}

bool write_file(const std::filesystem::path& path, const Bytes& bytes, std::string* error) {
    return platform::write_output_file(path, bytes, error);
}

}  // namespace kiv::imagebuild
