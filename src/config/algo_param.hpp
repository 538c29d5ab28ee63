#pragma once
// The touch algorithm's parameter names. Which parameter number carries which
// name is not built in: it comes from the definition file "algo_param_def.ini"
// beside the program, UTF-16LE or UTF-8 text with one line "param_NNNN=name"
// per parameter. The table lives for the whole run; a successful load replaces it.
//
// The build puts a placeholder of ours there (tools/algo_param_def), which
// says so in a comment line: its names are guesses. On a real module such
// names may label what Get shows, with a warning, but a version 0x102 Set,
// which sends values chosen by name, is refused with them; a front end that
// works on the simulated module allows them.
//
// The named block (algorithm parameter block of a version 0x103 record, at
// offset 1024) holds 767 single-precision values indexed by parameter number:
//   0..1   length (3072)
//   2      minor version
//   3      major version
//   4+4i   value i, a 32-bit float
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "config/model_cfg.hpp"
#include "config/model_cfg_layout2.hpp"

namespace kiv {

inline constexpr std::size_t kAlgoParamCount = 767;
inline constexpr std::size_t kAlgoParamBlockBytes = kAlgoBlockBytes;  // at layout2_off::algo_block
inline constexpr std::size_t kAlgoParamNameChars = 128;     // a name is cut to this many UTF-16 units
inline constexpr std::size_t kAlgoParamDefLineChars = 255;  // characters of a line the loader looks at
inline constexpr const char* kAlgoParamDefFileName = "algo_param_def.ini";
// The comment line by which our generated placeholder names itself; the loader
// takes a file with a line starting so as the placeholder.
inline constexpr std::string_view kAlgoParamDefPlaceholderLine =
    "; kivtools placeholder: these parameter names are guessed from the fixed blocks, not the product's "
    "table";

// Where a parameter block's header and values sit (the named block and the
// fixed blocks alike): length word, minor and major version, 32-bit values.
namespace algo_block_off {
inline constexpr std::size_t length = 0;
inline constexpr std::size_t minor_version = 2;
inline constexpr std::size_t major_version = 3;
inline constexpr std::size_t values = 4;
}  // namespace algo_block_off

using algo_param_block = std::span<std::uint8_t, kAlgoParamBlockBytes>;
using const_algo_param_block = std::span<const std::uint8_t, kAlgoParamBlockBytes>;

// The named block inside a layout-2 record.
algo_param_block algo_param_block_of(kiv_model_cfg& rec);
const_algo_param_block algo_param_block_of(const kiv_model_cfg& rec);

std::uint16_t algo_block_length(const_algo_param_block block);
// major × 256 + minor.
std::uint16_t algo_block_version(const_algo_param_block block);
float algo_block_value(const_algo_param_block block, std::size_t index);
void algo_block_set_value(algo_param_block block, std::size_t index, float value);

struct AlgoParamEntry {
    bool defined = false;  // the definition file named this index
    bool used = false;     // to be written into the "algorithm paramter" section
    std::u16string name;   // at most kAlgoParamNameChars units
    std::string key;       // the name as UTF-8, the section's key
};

class AlgoParamTable {
public:
    const AlgoParamEntry* entry(std::size_t index) const;
    // The first defined entry whose name equals `name` in its first 128 units, or -1.
    int find(std::u16string_view name) const;
    int find(std::string_view utf8_name) const;
    // Every entry undefined, unmarked, without a name.
    void clear();
    void define(std::size_t index, std::u16string_view name);
    // Marks every defined entry as one to be written.
    void mark_defined_used();
    // Whether the names come from our generated placeholder file.
    bool placeholder() const { return placeholder_; }
    void set_placeholder(bool placeholder) { placeholder_ = placeholder; }

private:
    std::array<AlgoParamEntry, kAlgoParamCount> entries_{};
    bool placeholder_ = false;
};

// The program's table.
AlgoParamTable& algo_param_tbl();

// The definition file's full name: the program's directory joined with
// "algo_param_def.ini"; empty when the program's directory is unknown.
std::filesystem::path algo_param_def_path();
// Replaces the program's table with the definitions of that file; on failure
// (a file that cannot be read, defines nothing or gives one name twice) logs
// why (and puts it in *why, when given) and leaves the table as it was.
bool load_algo_param_def(std::string* why = nullptr);

// What a definition file gave, beside the table.
struct AlgoParamDefCheck {
    bool usable = false;       // at least one definition, and no name given to two parameters
    std::string why;           // when not usable: what is wrong, for a message
    bool placeholder = false;  // the file has our placeholder line
};
// Fills `table` (cleared first) from definition-file bytes and says whether
// they make a usable table. UTF-16LE after its byte-order mark (FF FE), UTF-8
// after its own (EF BB BF); without one, UTF-16LE when a zero byte is in the
// file, else UTF-8. A line's characters beyond the 255th are ignored.
AlgoParamDefCheck parse_algo_param_def(std::string_view bytes, AlgoParamTable& table);

// Whether the placeholder's names may be used as if they were the product's:
// off unless a front end working on the simulated module turns it on.
void allow_placeholder_algo_param_def(bool allowed);
bool placeholder_algo_param_def_allowed();
// True when the program's table holds the placeholder's names and they may
// not stand in for the product's (a real module).
bool algo_param_names_are_guesses();

// The program's table, walked from index 0 until it gives none.
const AlgoParamEntry* algo_param_entry(std::size_t index);
int algo_param_find(std::string_view name);
// Value algo_param_find(name) of `block`; 0.0 when the name is not defined.
float algo_param_fetch(const_algo_param_block block, std::string_view name);

}  // namespace kiv
