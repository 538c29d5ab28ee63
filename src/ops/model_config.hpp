#pragma once
// The module's model configuration record: read into the operator's text
// file (the form of the record's version), written back from one after a
// backup of the record, compared with one, a record saved as read written back
// as it is, and the text form of a saved record without a module (bin2txt).
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "config/model_cfg_flows.hpp"
#include "config/model_cfg_set.hpp"
#include "ops/outcome.hpp"
#include "ops/record_flow.hpp"
#include "ops/session.hpp"

namespace kiv::ops {

struct ModelConfigGet {
    std::uint16_t version = 0;  // the module's record version, once read
    bool text_written = false;  // the text file is in place
    bool raw_saved = false;
    // "model_config.bin" beside the text file, written for record version 0x113 only.
    ModelCfgBinFile bin = ModelCfgBinFile::not_written;
};

// Finds the first known module and writes its model configuration into
// `file`; for record version 0x113 also the record as "model_config.bin"
// beside it; with `raw`, the record exactly as read (4096 bytes, any version)
// into that file first. A target that is no regular file is refused before the
// module is read; each file is replaced in one step, only by a complete new
// one. Console lines: "Generate model configuration File OK!\r\n" when every
// file was written; "Fail to get model configuration.\r\n" when no text file
// was; none when only "model_config.bin" failed; "Fail to get model
// config.\r\n" when no module is found.
// `bin` names the version 0x113 record file instead of "model_config.bin".
Result<ModelConfigGet> get_model_config(Session& session, const std::filesystem::path& file,
                                        const std::filesystem::path& raw = {},
                                        const std::filesystem::path& bin = {});

// Finds the first known module, refuses a file that is no INI file before
// asking the module anything, checks that its record can be read, lays `file`
// over it and writes it back once the record as read is saved (`backup`; by
// default in "backups" beside `file`). After a write that began and failed,
// `next` is the restore of the backup ("restore_model_config PATH"); the
// message of a success names the backup. Console
// lines: "Set model configuration File OK!\r\n", else "Data is error." (no
// line end); when the record cannot be read, the session's log so far and
// "Fail to get the model configuration.\n"; "Fail to get model config.\r\n"
// when no module is found.
Result<RecordWrite> set_model_config(Session& session, const std::filesystem::path& file,
                                     const BackupChoice& backup = {});

// As set_model_config, with a record saved as read (4096 bytes) written back
// as it is; its version and length must be those of the module's record. By
// default the backup goes into "backups" in the current folder.
Result<RecordWrite> restore_model_config(Session& session, std::span<const std::uint8_t> saved,
                                         const BackupChoice& backup = {});

struct ModelConfigDiff {
    std::uint16_t version = 0;  // the module's record version, once read
    // Every field a Set would change, then every key it would not write (`written` false).
    std::vector<ModelCfgChange> changes;
    std::vector<std::string> warnings;  // what the Set would say of values it writes other than given
};

// Finds the first known module and compares `file` laid over its record as a
// Set would with the record; nothing is written. The same refusals as the Set.
// No console line but "Fail to get model config.\r\n" when no module is found.
Result<ModelConfigDiff> diff_model_config(Session& session, const std::filesystem::path& file);

// The record file and the text file bin2txt takes for the name the operator chose.
struct Bin2txtNames {
    std::filesystem::path record;  // the chosen name, with ".bin" added unless it ends so
    std::filesystem::path text;    // the same name ending in ".ini" instead
};
Bin2txtNames bin2txt_names(const std::filesystem::path& chosen);

struct Bin2txt {
    Bin2txtNames names;
    std::uint16_t version = 0;    // the saved record's version, once read
    bool record_refused = false;  // the record file holds no record (the console's box)
};

// Writes the text form of the record file (bin2txt_names) in the form
// get_model_config writes for the record's version. A record file that is not
// exactly 4096 bytes or whose version is unknown is refused before the text
// file is touched, with no console line; the text file is replaced in one
// step. Console lines: "Generate model configuration File OK!\r\n" or "Fail
// to get model configuration.\r\n"; "Fail to get model config.\r\n" when a
// Needs no module: nothing is asked of one.
Result<Bin2txt> bin2txt(Session& session, const std::filesystem::path& chosen);

// Finds the first known module and lets it go again, asking it nothing: the
// console's bin2txt runs only while one is attached. Console line when none is
// found: "Fail to get model config.\r\n".
Outcome check_module_attached(Session& session);

}  // namespace kiv::ops
