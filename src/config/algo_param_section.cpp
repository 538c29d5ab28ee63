/*
 * Turns a parameter block into profile entries and reads such entries back into it. Writing
 * gathers the section in a list first and then hands the list to the profile file. Reading stores
 * values into the block as it goes and puts the old bytes back if one was refused. Both directions
 * walk the program's parameter table by index, so its definitions must be loaded beforehand for
 * parameters to be moved.
 */
#include "config/algo_param_section.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "codec/bytes.hpp"
#include "config/profile_values.hpp"
#include "log/log.hpp"

namespace kiv {

namespace {
constexpr std::uint16_t kFirstVersionWithSection = 0x101;
}  // namespace

void algo_param_entries(const_algo_param_block block, ProfileEntries& out) {
    // An older block leaves out untouched, so write_algo_param then works on an empty list.
    if (algo_block_version(block) < kFirstVersionWithSection) return;
    const std::string s(kAlgoParamSection);
    out.push_back({s, "length", std::to_string(algo_block_length(block))});
    // The record is sent with block version 2.0 whatever these say.
    out.push_back(
        {s, "major_version", hex_text(codec::get_u8(block, algo_block_off::major_version)), true, false});
    out.push_back(
        {s, "minor_version", hex_text(codec::get_u8(block, algo_block_off::minor_version)), true, false});
    // A parameter the file refuses (a name it cannot take as a key) is skipped.
    for (std::size_t i = 0; const AlgoParamEntry* e = algo_param_entry(i); ++i)
        if (e->defined && e->used) out.push_back({s, e->key, float_text(algo_block_value(block, i)), false});
}

bool write_algo_param(platform::ProfileFile& file, const_algo_param_block block) {
    ProfileEntries entries;
    algo_param_entries(block, entries);
    return write_profile_entries(file, entries);
}

bool read_algo_param(algo_param_block block, const platform::ProfileFile& file, std::string* why,
                     FileValueReport* report) {
    FileValueReport local;
    FileValueReport& values = report ? *report : local;
    const auto s = kAlgoParamSection;
    const auto missing = [why](const char* key) {
        log_printf("[Error] Missing %s in ALGO_PARAM.\n", key);
        if (why) *why = std::string(kAlgoParamSection) + " / " + key + " is missing.";
        return false;
    };
    // Taken before the first store, since a refusal may turn up only after many values are already
    // in the block.
    const std::vector<std::uint8_t> held(block.begin(), block.end());
    bool refused = false;
    // Only a missing key ends the read. A refused one is remembered and the reading goes on, so
    // that the later keys are checked too.
    const auto head = [&](const char* key, std::uint32_t max, std::uint32_t& value) {
        const KeyRead r = prof_read_uint(file, s, key, max, value, values);
        refused |= r == KeyRead::refused;
        return r != KeyRead::missing;
    };
    std::uint32_t length = algo_block_length(block);
    if (!head("length", 0xFFFF, length)) return missing("length");
    codec::put_u16le(block, algo_block_off::length, static_cast<std::uint16_t>(length));
    std::uint32_t major = codec::get_u8(block, algo_block_off::major_version);
    if (!head("major_version", 0xFF, major)) return missing("major_version");
    codec::put_u8(block, algo_block_off::major_version, static_cast<std::uint8_t>(major));
    std::uint32_t minor = codec::get_u8(block, algo_block_off::minor_version);
    if (!head("minor_version", 0xFF, minor)) return missing("minor_version");
    codec::put_u8(block, algo_block_off::minor_version, static_cast<std::uint8_t>(minor));
    for (std::size_t i = 0; const AlgoParamEntry* e = algo_param_entry(i); ++i) {
        // The used mark is not asked for here, unlike in writing: a key in the file counts for any
        // defined parameter.
        if (!e->defined) continue;
        float value = algo_block_value(block, i);  // a NaN read over a NaN keeps this one's payload
        const KeyRead r = prof_read_float(file, s, e->key, value, values);
        refused |= r == KeyRead::refused;
        // A parameter whose key is absent keeps the value it has in the block.
        if (r == KeyRead::taken) algo_block_set_value(block, i, value);
    }
    if (!refused) return true;
    // A refused value leaves the whole block as it was.
    std::copy(held.begin(), held.end(), block.begin());
    if (why) *why = values.refusal_summary();
    return false;
}

}  // namespace kiv
