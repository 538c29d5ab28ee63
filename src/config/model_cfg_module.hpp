#pragma once
// The module side of the model configuration commands: reading the record
// through the reader that suits the module's firmware, and preparing an edited
// record for its version and writing it through the matching writer.
#include <cstdint>

#include "config/flow_failure.hpp"
#include "config/model_cfg.hpp"
#include "hid/transport.hpp"
#include "kivlib/model_cfg_write.hpp"

namespace kiv {

// The device version a module answers with when the query fails.
inline constexpr std::uint16_t kDevVerWordFallback = 0x101;

// Zero-fills nothing: `buf` receives the module's record through the selected
// reader (4096 bytes asked for). False, with a message, when there is no reader
// for the module or the read failed. The failure functions below note in
// *failure (when given) why they failed.
bool read_model_cfg(kiv_handle handle, kiv_model_cfg& buf, FlowFailure* failure = nullptr);
// The first steps of the Get and Set flows, each with its failure line: the
// algorithm parameter definitions loaded ("Fail to load the model
// configuration definition."), and the module's record read into a
// zero-filled buffer ("Fail to get the model configuration.").
bool load_model_cfg_definitions(FlowFailure* failure = nullptr);
bool read_module_model_cfg(kiv_handle handle, kiv_model_cfg& rec, FlowFailure* failure = nullptr);
// The version word of the module's record; 0 when it cannot be read.
std::uint16_t get_model_cfg_ver(kiv_handle handle);
// The module's device version as a 16-bit word (an answer 0x00010003 gives
// 0x103); 0x101 when the query fails.
std::uint16_t get_dev_ver_word(kiv_handle handle);
// The same, telling a failed query apart: false (and *word untouched) when the
// module did not answer it.
bool read_dev_ver_word(kiv_handle handle, std::uint16_t* word);

// What a record is written for: a Set of an edited record, or the restore of a
// record saved as read, which goes back as it was (a version 0x103 record is
// not restamped).
enum class ModelCfgWriteFor { set, restore };

// What write_model_cfg sends and through which writer, decided before anything is sent.
struct ModelCfgWritePlan {
    model_cfg_writer writer = nullptr;
    bool older_writer = false;  // the writer of firmware older than 2.2.1103.1 (305 bytes)
    std::uint16_t version = 0;  // the module's record version
    kiv_model_cfg tx;           // what the writer is given
};

// Prepares `rec` for the module's record version: 0x101 its first 305 bytes,
// 0x102 the transmitted form with the algorithm block the module's device
// version asks for, 0x103 all of it with the record and block versions
// restamped (not for a restore), 0x112 and 0x113 all of it unchanged. False,
// with the reason logged, when no writer or no preparation applies, or when
// the write would leave the module with bytes it neither held nor was given:
// a record longer than 305 bytes for the older writer (it sends 0xFF behind
// them), a version 0x102 block built from the placeholder's guessed names or
// with fields the definition file does not name (they would be sent as 0).
bool plan_model_cfg_write(kiv_handle handle, const kiv_model_cfg& rec, ModelCfgWritePlan& plan,
                          ModelCfgWriteFor purpose = ModelCfgWriteFor::set, FlowFailure* failure = nullptr);
// plan_model_cfg_write, then the writer. False when the plan or the write failed.
bool write_model_cfg(kiv_handle handle, const kiv_model_cfg& rec);

// The record the module holds after `plan` was written over `module` (its
// record before), as the next Get reads it. A version 0x102 module keeps its
// own layout: the identity fields and the sensor table from the transmitted
// form, its other bytes as they were.
kiv_model_cfg model_cfg_after_write(const kiv_model_cfg& module, const ModelCfgWritePlan& plan);

}  // namespace kiv
