#pragma once
// The model configuration record: a 4-byte head (length, minor and major
// version) in a zero-filled 4096-byte buffer. The version word picks one of two
// layouts (model_cfg_layout1.hpp, model_cfg_layout2.hpp) and how an edited
// record is handed back to the module.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kiv {

inline constexpr std::size_t kModelCfgSize = 4096;

// Head, common to every version.
namespace model_cfg_off {
inline constexpr std::size_t length = 0;  // 16 bits: record length as stored in the module
inline constexpr std::size_t minor_version = 2;
inline constexpr std::size_t major_version = 3;
}  // namespace model_cfg_off

namespace model_cfg_version {
inline constexpr std::uint16_t v100 = 0x100;
inline constexpr std::uint16_t v101 = 0x101;
inline constexpr std::uint16_t v102 = 0x102;
inline constexpr std::uint16_t v103 = 0x103;
inline constexpr std::uint16_t v112 = 0x112;
inline constexpr std::uint16_t v113 = 0x113;
}  // namespace model_cfg_version

struct kiv_model_cfg {
    std::array<std::uint8_t, kModelCfgSize> bytes{};

    std::uint16_t length() const;
    std::uint8_t minor_version() const { return bytes[model_cfg_off::minor_version]; }
    std::uint8_t major_version() const { return bytes[model_cfg_off::major_version]; }
    // major × 256 + minor.
    std::uint16_t version() const;
    void set_length(std::uint16_t length);
    void set_version(std::uint16_t word);

    friend bool operator==(const kiv_model_cfg&, const kiv_model_cfg&) = default;
};

enum class ModelCfgLayout { layout1, layout2 };

// What the module receives when an edited record of this version is written back.
enum class ModelCfgWriteForm {
    none,              // the version cannot be written
    first_305_bytes,   // the layout-1 fields up to offset 304
    transmitted_v102,  // the 3582-byte transmitted form (model_cfg_to_v102)
    whole_restamped,   // all 4096 bytes, record and algorithm block versions restamped
    whole_unchanged,   // all 4096 bytes as edited
};

struct ModelCfgVersionInfo {
    std::uint16_t word;
    ModelCfgLayout layout;
    bool panel_mapping;  // bytes 305..324: panel mapping and factory mode
    bool ue_param;       // bytes 325..404: twenty UE_Param values
    bool algo_block;     // bytes 1024..4095: the named algorithm parameter block
    ModelCfgWriteForm write_form;
};

// Version 0x101 stores only 305 bytes; its panel mapping and factory mode are
// shown from the rest of the module's answer but never written back.
inline constexpr std::array<ModelCfgVersionInfo, 6> kModelCfgVersions = {{
    {model_cfg_version::v100, ModelCfgLayout::layout1, false, false, false, ModelCfgWriteForm::none},
    {model_cfg_version::v101, ModelCfgLayout::layout1, true, false, false,
     ModelCfgWriteForm::first_305_bytes},
    {model_cfg_version::v102, ModelCfgLayout::layout2, false, false, false,
     ModelCfgWriteForm::transmitted_v102},
    {model_cfg_version::v103, ModelCfgLayout::layout2, false, false, true,
     ModelCfgWriteForm::whole_restamped},
    {model_cfg_version::v112, ModelCfgLayout::layout1, true, false, false,
     ModelCfgWriteForm::whole_unchanged},
    {model_cfg_version::v113, ModelCfgLayout::layout1, true, true, false, ModelCfgWriteForm::whole_unchanged},
}};

// The entry for a version word; null for a version the program does not know.
const ModelCfgVersionInfo* model_cfg_version_info(std::uint16_t word);

}  // namespace kiv
