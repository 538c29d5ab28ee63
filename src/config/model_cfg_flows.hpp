#pragma once
// Get and Set Model Config without the window: from the module's record to
// the operator's file and back.
#include <cstdint>
#include <filesystem>

#include "config/flow_failure.hpp"
#include "config/model_cfg_set.hpp"
#include "hid/transport.hpp"

namespace kiv {

// What happened to "model_config.bin", written by Get for record version 0x113 only.
enum class ModelCfgBinFile { not_written, saved, failed };

struct ModelCfgGetOptions {
    // When given, the record exactly as read (4096 bytes, every version) is
    // saved there as well: the module is read first and the record saved
    // before the definitions are loaded and the text file is written.
    std::filesystem::path raw;
    // Where a version 0x113 record is saved beside the text file; empty: the
    // fixed name (model_config.bin) in the text file's folder.
    std::filesystem::path bin;
};

struct ModelCfgGetOutcome {
    std::uint16_t version = 0;  // the module's record version, once read
    bool raw_saved = false;
    bool text_written = false;  // the text file is in place (model_config.bin may still have failed)
    ModelCfgBinFile bin = ModelCfgBinFile::not_written;
    FlowFailure failure;  // why it failed
};

// Loads the parameter definitions, reads the module's record and writes the
// text file `path` in the form of the record's version; for 0x113 also the raw
// record as "model_config.bin" beside it (the raw record is tried only once
// the text file is written). True when all of it was written. Each file is
// replaced in one step: when this fails, `path` (and "model_config.bin") hold
// what they held before, or the complete new file.
bool gen_model_cfg_file(const std::filesystem::path& path, kiv_handle handle,
                        const ModelCfgGetOptions& options, ModelCfgGetOutcome& outcome);
// Loads the parameter definitions, reads the module's record, lays the file
// `path` over it and writes the result to the module, after a backup of the
// module's record (set_model_cfg_with_backup). Nothing is written when the
// file is missing, cannot be read, does not fit the record or has a key that
// is not accepted.
bool set_model_cfg_file(const std::filesystem::path& path, kiv_handle handle,
                        const ModelCfgSetOptions& options = {}, ModelCfgSetOutcome* outcome = nullptr);

}  // namespace kiv
