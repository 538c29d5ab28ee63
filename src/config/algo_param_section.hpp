#pragma once
// The "algorithm paramter" section of "model_config.ini" (the section name is
// spelled so in the files the module's tools exchange; keep it): the named
// block's length and version, then one key per parameter the definition file
// names, in parameter order:
//
//   length=3072
//   major_version=0x02
//   minor_version=0x00
//   x_real_dim=+1.2345000000e+03
#include <string_view>

#include "config/algo_param.hpp"
#include "config/profile_entries.hpp"
#include "config/value_report.hpp"
#include "platform/profile_file.hpp"

namespace kiv {

inline constexpr std::string_view kAlgoParamSection = "algorithm paramter";

// The section's keys as write_algo_param writes them (the parameters not required).
void algo_param_entries(const_algo_param_block block, ProfileEntries& out);
// Writes the section from `block` through the program's table: every entry
// that is defined and marked used. A block older than version 0x101 writes
// nothing and succeeds. False when one of the three head keys cannot be
// written; a parameter that cannot be written is skipped.
bool write_algo_param(platform::ProfileFile& file, const_algo_param_block block);
// Reads the section into `block`: the three head keys (false, with a message,
// also in *why when given, at the first one missing; the keys before it
// stored), then
// every defined entry whose key is present. A value its field does not hold
// as written (a number beyond a float, a head beyond its width, text) is
// refused: noted in `report` (a local one when null, which logs it), and
// false with the block unchanged.
bool read_algo_param(algo_param_block block, const platform::ProfileFile& file, std::string* why = nullptr,
                     FileValueReport* report = nullptr);

}  // namespace kiv
