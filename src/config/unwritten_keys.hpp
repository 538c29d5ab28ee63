#pragma once
// The keys of an operator's profile file whose values a Set does not write to
// the module, so that a comparison names them and a Set warns of them rather
// than passing over an edit in silence:
// - a key that Get shows but a Set does not take (ProfileEntry::applied
//   false: the record's version, the identifiers a Set keeps) whose value in
//   the file is not the module's;
// - a key in one of the form's sections that the form does not have (a
//   misspelt key, a key of another record version);
// - a line the reader never gets to (a key, or a whole section, given a
//   second time further down) whose value is not the one read.
// Values compare by what they give (same_value_text), so a key written
// differently but to the same value ("0X3008") is no edit.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile_entries.hpp"
#include "config/value_report.hpp"
#include "platform/profile_file.hpp"

namespace kiv {

struct UnwrittenKey {
    std::size_t line = 0;  // counted from 1
    std::string section;
    std::string key;
    std::string value;   // as the file gives it
    std::string module;  // the module's value as Get writes it; empty for a key Get does not write
    std::string why;     // "a Set keeps the module's value", ...
};

// The keys of `file` that a Set does not write, in file order. `shown` are
// the entries Get writes for the module's record; the sections looked at are
// theirs and `more_sections` (a section the record's version has no key in,
// whose keys are then none of its own). `record` names the record in a
// reason ("a version 0x103 record").
std::vector<UnwrittenKey> unwritten_keys(const platform::ProfileFile& file, const ProfileEntries& shown,
                                         std::span<const std::string_view> more_sections,
                                         std::string_view record);

// Each key as a warning of `report`.
void warn_unwritten(const platform::ProfileFile& file, const std::vector<UnwrittenKey>& keys,
                    FileValueReport& report);

}  // namespace kiv
