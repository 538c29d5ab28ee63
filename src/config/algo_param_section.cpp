/*
 * Turns the named block into the keys of one profile section and back. Writing first builds a list
 * of entries and hands it over in one call; reading stores each head value as it is found, then
 * lays the parameters over the block. Both directions walk the program's name table, so it has to
 * be loaded first, and its names decide which values are moved at all.
 */
#include "config/algo_param_section.hpp"

#include <string>

#include "codec/bytes.hpp"
#include "config/profile_values.hpp"
#include "log/log.hpp"

namespace kiv {

namespace {
constexpr std::uint16_t kFirstVersionWithSection = 0x101;
}  // namespace

void algo_param_entries(const_algo_param_block block, ProfileEntries& out) {
    if (algo_block_version(block) < kFirstVersionWithSection) return;
    const std::string s(kAlgoParamSection);
    out.push_back({s, "length", std::to_string(algo_block_length(block))});
    out.push_back({s, "major_version", hex_text(codec::get_u8(block, algo_block_off::major_version))});
    out.push_back({s, "minor_version", hex_text(codec::get_u8(block, algo_block_off::minor_version))});
    // A parameter the file refuses (a name it cannot take as a key) is skipped.
    for (std::size_t i = 0; const AlgoParamEntry* e = algo_param_entry(i); ++i)
        if (e->defined && e->used) out.push_back({s, e->key, float_text(algo_block_value(block, i)), false});
}

bool write_algo_param(platform::ProfileFile& file, const_algo_param_block block) {
    ProfileEntries entries;
    algo_param_entries(block, entries);
    return write_profile_entries(file, entries);
}

bool read_algo_param(algo_param_block block, const platform::ProfileFile& file, std::string* why) {
    const auto s = kAlgoParamSection;
    const auto missing = [why](const char* key) {
        log_printf("[Error] Missing %s in ALGO_PARAM.\n", key);
        if (why) *why = std::string(kAlgoParamSection) + " / " + key + " is missing.";
        return false;
    };
    std::uint16_t length = 0;
    if (!prof_read_u16(file, s, "length", length)) return missing("length");
    codec::put_u16le(block, algo_block_off::length, length);
    std::uint8_t major = 0;
    if (!prof_read_u8(file, s, "major_version", major)) return missing("major_version");
    codec::put_u8(block, algo_block_off::major_version, major);
    std::uint8_t minor = 0;
    if (!prof_read_u8(file, s, "minor_version", minor)) return missing("minor_version");
    codec::put_u8(block, algo_block_off::minor_version, minor);
    for (std::size_t i = 0; const AlgoParamEntry* e = algo_param_entry(i); ++i) {
        // Unlike writing, reading does not ask for the used mark: a defined parameter is taken
        // from the file even when it would not be written out.
        if (!e->defined) continue;
        float value = algo_block_value(block, i);  // a NaN read over a NaN keeps this one's payload
        // An absent key leaves the block's value as it was, so the file need not be complete.
        if (prof_read_float(file, s, e->key, value)) algo_block_set_value(block, i, value);
    }
    return true;
}

}  // namespace kiv
