#pragma once
// Little-endian field access over byte buffers. Reads past the end give 0 and
// writes past the end are dropped, so a short buffer can never be overrun.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kiv::codec {

inline std::uint8_t get_u8(std::span<const std::uint8_t> b, std::size_t off) {
    return off < b.size() ? b[off] : 0;
}
inline std::uint16_t get_u16le(std::span<const std::uint8_t> b, std::size_t off) {
    return static_cast<std::uint16_t>(get_u8(b, off) | (get_u8(b, off + 1) << 8));
}
inline std::uint32_t get_u32le(std::span<const std::uint8_t> b, std::size_t off) {
    return static_cast<std::uint32_t>(get_u16le(b, off)) |
           (static_cast<std::uint32_t>(get_u16le(b, off + 2)) << 16);
}
inline std::int16_t get_i16le(std::span<const std::uint8_t> b, std::size_t off) {
    return static_cast<std::int16_t>(get_u16le(b, off));
}
inline std::int32_t get_i32le(std::span<const std::uint8_t> b, std::size_t off) {
    return static_cast<std::int32_t>(get_u32le(b, off));
}

inline float get_f32le(std::span<const std::uint8_t> b, std::size_t off) {
    return std::bit_cast<float>(get_u32le(b, off));
}

inline void put_u8(std::span<std::uint8_t> b, std::size_t off, std::uint8_t v) {
    if (off < b.size()) b[off] = v;
}
inline void put_u16le(std::span<std::uint8_t> b, std::size_t off, std::uint16_t v) {
    put_u8(b, off, static_cast<std::uint8_t>(v));
    put_u8(b, off + 1, static_cast<std::uint8_t>(v >> 8));
}
inline void put_u32le(std::span<std::uint8_t> b, std::size_t off, std::uint32_t v) {
    put_u16le(b, off, static_cast<std::uint16_t>(v));
    put_u16le(b, off + 2, static_cast<std::uint16_t>(v >> 16));
}
inline void put_f32le(std::span<std::uint8_t> b, std::size_t off, float v) {
    put_u32le(b, off, std::bit_cast<std::uint32_t>(v));
}

// True when [off, off + len) lies inside a buffer of `size` bytes, without overflow.
inline bool fits(std::size_t size, std::size_t off, std::size_t len) {
    return off <= size && len <= size - off;
}

}  // namespace kiv::codec
