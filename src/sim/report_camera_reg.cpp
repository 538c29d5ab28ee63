// Report 5, 12 bytes, set only: a camera sensor register write.
//
//   bytes 0..3   little-endian word: bits 0..7 the identifier 5, bit 8 always 1,
//                bits 9..10 the camera, bits 11..31 a selector
//   bytes 4..7   register number
//   bytes 8..11  register value
//
// The module keeps every accepted write, by camera; the scenario can have it
// refuse the N-th write it receives.
#include "codec/bytes.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

bool SimModule::set_camera_reg(std::span<const std::uint8_t> r) {
    DiagState& d = s_.diag;
    ++d.camera_reg_writes_received;
    if (d.camera_reg_fail_at != 0 && d.camera_reg_writes_received == d.camera_reg_fail_at) return false;
    const std::uint32_t word = codec::get_u32le(r, 0);
    CameraRegWrite w;
    w.camera = static_cast<std::uint8_t>((word >> 9) & 0x3u);
    w.selector = word >> 11;
    w.reg = codec::get_u32le(r, 4);
    w.value = codec::get_u32le(r, 8);
    d.camera_writes.push_back(w);
    return true;
}

}  // namespace kiv::sim
