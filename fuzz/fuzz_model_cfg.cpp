// Model configuration records: both layouts decoded from any 4096 bytes, and
// encoded back over the same record without changing a byte; the transmitted
// form of version 0x102 and the identifier lookup of image files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "config/model_cfg.hpp"
#include "config/model_cfg_layout1.hpp"
#include "config/model_cfg_layout2.hpp"
#include "fwupdate/image_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv;
    kiv_model_cfg rec;
    std::copy_n(data, std::min(size, rec.bytes.size()), rec.bytes.begin());
    (void)model_cfg_version_info(rec.version());

    kiv_model_cfg copy = rec;
    encode_layout1(decode_layout1(rec), Layout1Extent::ue_param, copy);
    if (copy != rec) std::abort();
    (void)layout1_extent(rec.version());

    copy = rec;
    encode_layout2(decode_layout2(rec), copy);
    if (copy != rec) std::abort();

    kiv_model_cfg sent;
    model_cfg_to_v102(sent, rec);
    kiv_dev_id ids;
    (void)image_model_cfg_ids(rec.bytes, &ids);
    return 0;
}
