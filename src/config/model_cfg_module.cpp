#include "config/model_cfg_module.hpp"

#include <algorithm>

#include "codec/bytes.hpp"
#include "config/algo_param.hpp"
#include "config/algo_param_pack.hpp"
#include "config/model_cfg_layout1.hpp"
#include "config/model_cfg_layout2.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/model_cfg_write.hpp"
#include "log/log.hpp"

namespace kiv {

namespace {

// The device version words of modules whose 0x102 record takes an old-style
// algorithm block, and the block each takes.
constexpr std::uint16_t kAlgoV12 = 0x102;
constexpr std::uint16_t kAlgoV13 = 0x103;
constexpr std::uint16_t kAlgoV14 = 0x104;
constexpr std::uint32_t kDevVerQuery = 2;

// Version 0x103 goes out as record version 1.3 with algorithm block version 2.0.
constexpr std::uint16_t kRestampedAlgoVersion = 0x200;

bool find_function_failed() {
    log_printf("Fail to find the appropriate function.\r\n");
    return false;
}

bool prepare_v102(kiv_handle handle, const kiv_model_cfg& rec, kiv_model_cfg& tx) {
    model_cfg_to_v102(tx, rec);
    const auto block = std::span(tx.bytes).subspan<v102_tx_off::algo_block, kAlgoFixedBlockBytes>();
    const std::uint16_t dev_ver = get_dev_ver_word(handle);
    switch (dev_ver) {
        case kAlgoV12: algo_param_pack_v12(block, algo_param_block_of(rec)); return true;
        case kAlgoV13: algo_param_pack_v13(block, algo_param_block_of(rec)); return true;
        case kAlgoV14: algo_param_pack_v14(block, algo_param_block_of(rec)); return true;
        default:
            log_printf("No algorithm parameter block for device version 0x%04x.\r\n", dev_ver);
            return false;
    }
}

}  // namespace

bool read_model_cfg(kiv_handle handle, kiv_model_cfg& buf) {
    const model_cfg_reader reader = _sel_get_model_cfg(handle);
    if (!reader) return find_function_failed();
    buf.set_length(static_cast<std::uint16_t>(kModelCfgSize));
    return reader(handle, buf.bytes);
}

std::uint16_t get_model_cfg_ver(kiv_handle handle) {
    kiv_model_cfg scratch;
    if (!read_model_cfg(handle, scratch)) return 0;
    return scratch.version();
}

std::uint16_t get_dev_ver_word(kiv_handle handle) {
    std::uint32_t value = kDevVerQuery;
    if (!kiv_get_dev_ver(handle, &value)) return kDevVerWordFallback;
    return static_cast<std::uint16_t>((value >> 16) * 256u + (value & 0xFFFF));
}

bool write_model_cfg(kiv_handle handle, const kiv_model_cfg& rec) {
    const model_cfg_writer writer = _sel_set_model_cfg(handle);
    if (!writer) return find_function_failed();
    const std::uint16_t version = get_model_cfg_ver(handle);

    kiv_model_cfg tx;
    switch (version) {
        case model_cfg_version::v101:
            std::copy_n(rec.bytes.begin(), kLayout1BaseBytes, tx.bytes.begin());
            break;
        case model_cfg_version::v102:
            if (!prepare_v102(handle, rec, tx)) return false;
            break;
        case model_cfg_version::v103: {
            tx = rec;
            tx.set_version(model_cfg_version::v103);
            const auto block = algo_param_block_of(tx);
            codec::put_u8(block, 2, kRestampedAlgoVersion & 0xFF);
            codec::put_u8(block, 3, kRestampedAlgoVersion >> 8);
            break;
        }
        case model_cfg_version::v112:
        case model_cfg_version::v113: tx = rec; break;
        default: return false;
    }
    return writer(handle, tx.bytes);
}

}  // namespace kiv
