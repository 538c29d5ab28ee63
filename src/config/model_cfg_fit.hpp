#pragma once
// Whether an operator's file can be laid over the module's record at all,
// before anything reaches the module: a file that is no INI file (empty,
// binary, without a section) is refused before the module is asked anything,
// and one without any of the sections the record's version is read from (the
// other layout's file, another program's INI file) once the version is known.
// Either would otherwise read as "every key missing" and could be written.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/flow_failure.hpp"
#include "platform/profile_file.hpp"

namespace kiv {

// The sections a record of `version` is read from, in the order written;
// empty for a version without a text form.
std::vector<std::string_view> model_cfg_sections_read(std::uint16_t version);

// The names of the file's sections, in file order, each once.
std::vector<std::string> profile_section_names(const platform::ProfileFile& file);

// True when `path` is a readable text file with at least one "[section]"
// line. Otherwise logs why ("Fail to open the file" for a missing file, as
// the Set has always said), notes it in *failure (when given) and returns false.
bool check_model_cfg_file_form(const std::filesystem::path& path, FlowFailure* failure = nullptr);

// True when `file` has one of the sections `version` is read from (a version
// without a text form has none to check). Otherwise logs which sections were
// expected and which were found, notes it in *failure (when given) and returns false.
bool check_model_cfg_file_fits(const platform::ProfileFile& file, std::uint16_t version,
                               FlowFailure* failure = nullptr);

}  // namespace kiv
