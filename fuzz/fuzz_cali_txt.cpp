// The calibration text form: the input is the whole file. The reader must
// keep the record's head and everything behind the version 6 record, never
// store more than 128 register entries, and what it stored must come back
// unchanged through the writer and the reader again (the floats, rounded to
// six decimals on the way, aside). The check of the form must give a reason
// for every refusal and take every text the writer writes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/bytes.hpp"
#include "config/cali_txt.hpp"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The record as the module might hold it: head, and bytes behind the record that must stay.
kiv::kiv_cali_info module_record() {
    kiv::kiv_cali_info rec{};
    kiv::codec::put_u16le(rec, kiv::cali_off::length, kiv::cali_v6::size);
    rec[kiv::cali_off::version] = 6;
    rec[kiv::cali_off::flags] = 0xA5;
    for (std::size_t i = 4; i < rec.size(); ++i) rec[i] = static_cast<std::uint8_t>(i * 13 + 7);
    return rec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kiv::kiv_cali_info module = module_record();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The check of the form: whatever the input, a refusal says why.
    std::string why;
    const bool fits = kiv::cali_txt_fits(text, &why);
    if (!fits && why.empty()) fail("a refusal without a reason");

    kiv::kiv_cali_info work = module;
    // A value refused leaves the whole record as the module holds it.
    if (!kiv::cali_txt_read_text(work, text)) {
        if (work != module) fail("a refused file changed the record");
        return 0;
    }
    if (!std::equal(work.begin(), work.begin() + 4, module.begin())) fail("the head changed");
    if (!std::equal(work.begin() + kiv::cali_v6::size, work.end(), module.begin() + kiv::cali_v6::size))
        fail("bytes behind the record changed");
    if (kiv::codec::get_u32le(work, kiv::cali_v6::reg_count) > kiv::cali_v6::reg_entries)
        fail("more than 128 register entries");

    kiv::kiv_cali_info again = module;
    if (!kiv::cali_txt_read_text(again, kiv::cali_txt_text(work))) fail("the writer's text is refused");
    // The integer fields: the camera blocks and the register count and list.
    const auto same = [&](std::size_t from, std::size_t to) {
        return std::equal(work.begin() + from, work.begin() + to, again.begin() + from);
    };
    if (!same(kiv::cali_v6::camera_block[0], kiv::cali_v6::points_c))
        fail("a camera block changed on its way back");
    if (!same(kiv::cali_v6::reg_count, kiv::cali_v6::matrix))
        fail("the register list changed on its way back");

    // What the writer writes fits its form.
    if (!kiv::cali_txt_fits(kiv::cali_txt_text(work), &why)) fail("the writer's text does not fit its form");
    return 0;
}
