#pragma once
// "model_config.ini" for every record version: which sections carry a record
// of which version, and the raw record file "model_config.bin".
//
//   0x100, 0x101, 0x112   the layout-1 form (model_cfg_ini.hpp)
//   0x113                 the layout-1 form with the UE_Param section
//   0x102                 "model configuration" and "sensor dsp"
//   0x103                 "model configuration", "sensor dsp" and "algorithm paramter"
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "config/flow_failure.hpp"
#include "config/model_cfg.hpp"
#include "config/profile_entries.hpp"
#include "config/unwritten_keys.hpp"
#include "config/value_report.hpp"
#include "platform/profile_file.hpp"

namespace kiv {

inline constexpr const char* kModelCfgIniName = "model_config.ini";
inline constexpr const char* kModelCfgBinName = "model_config.bin";

// The keys of the sections of `rec`'s version, in the order and text form
// written (for 0x103 every defined algorithm parameter is marked to be written
// first); false for a version without a text form.
bool model_cfg_text_entries(const kiv_model_cfg& rec, ProfileEntries& out);
// Writes the sections of `rec`'s version into `file` (model_cfg_text_entries).
// False for a version without a text form ("Fail the model config
// version.\r\n" logged) and when a key could not be written (the file's error
// logged). Algorithm parameter names that are our placeholder's guesses (on a
// real module) are written with a warning saying so. *failure (optional) says
// why it failed.
bool write_model_cfg_text(platform::ProfileFile& file, const kiv_model_cfg& rec,
                          FlowFailure* failure = nullptr);
// Lays the sections of `rec`'s version from `file` over `rec`, which holds the
// module's record. False when the file cannot be read, a key is not accepted
// or a value is refused (its field would hold another value): nothing more to
// write then; *failure, when given, names the key, or the first refused value
// with its file, line and what the key takes. Otherwise each key the Set does
// not write (model_cfg_unwritten_keys) is warned of. Refusals and warnings go
// into `report` as well, when given. A version without a text form reads
// nothing and succeeds.
bool read_model_cfg_text(platform::ProfileFile& file, kiv_model_cfg& rec, FlowFailure* failure = nullptr,
                         FileValueReport* report = nullptr);
// The keys of `file` that a Set over the module's record `module` does not
// write (unwritten_keys.hpp), in file order.
std::vector<UnwrittenKey> model_cfg_unwritten_keys(const platform::ProfileFile& file,
                                                   const kiv_model_cfg& module);

// Writes `data` as the whole file `name` through the program's output writer;
// false (with the reason logged, and in *why when given) when it could not be written.
bool save_bin_file(std::span<const std::uint8_t> data, const std::filesystem::path& name,
                   std::string* why = nullptr);
// Reads a record file as save_bin_file writes it: a regular file of exactly
// 4096 bytes whose version word is one of the versions above. False, with
// *why naming the file and what is wrong with it, for anything else (a file
// cut short or longer holds no record that can be trusted, and its text would
// carry zeros or foreign bytes as the module's values). *fault (optional)
// says which: file_unreadable, or file_does_not_fit.
bool load_model_cfg_record_file(const std::filesystem::path& name, kiv_model_cfg& rec, std::string& why,
                                FlowFault* fault = nullptr);

}  // namespace kiv
