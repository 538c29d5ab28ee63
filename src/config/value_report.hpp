#pragma once
// What the readers of one operator's file found wrong with its values, each
// said in a sentence that names the file, the line, the key, the value and
// what the key takes:
// - refusals: a value its field cannot hold as written. Nothing of the file
//   may be written to the module then.
// - warnings: a value the Set does not write as given (a text cut to its
//   field, a key the record's version does not write). The Set goes on and
//   says so.
// Each is logged as it is noted ("[Error] ..." or "[Warning] ..."), so the
// console's memo shows it; the flows hand them to the front ends as well.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/value_rules.hpp"
#include "platform/profile_file.hpp"

namespace kiv {

class FileValueReport {
public:
    // A key of a profile file whose value `value` its field cannot hold as written.
    void refuse(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                std::string_view value, const ValueRule& rule);
    // A value of a file that has no keys (the calibration text form), under
    // the name a comparison shows it by, on line `line` (counted from 1).
    void refuse_at(const std::filesystem::path& path, std::size_t line, std::string_view name,
                   std::string_view value, const ValueRule& rule);
    // A text longer than its field: refused, or written cut to `kept` with a warning.
    void refuse_long_text(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                          std::string_view value, std::size_t chars, std::size_t max_chars);
    void warn_cut_text(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                       std::size_t chars, std::size_t max_chars, std::string_view kept);
    // A key line whose value the Set does not write, and why ("a Set keeps the module's value 0x3008").
    void warn_not_written(const std::filesystem::path& path, std::size_t line, std::string_view section,
                          std::string_view key, std::string_view value, std::string_view why);

    bool refused() const { return !refusals_.empty(); }
    const std::vector<std::string>& refusals() const { return refusals_; }
    // Every warning, in the order noted.
    const std::vector<std::string>& warnings() const { return warnings_; }
    // The warnings about values written other than given (cut texts), without
    // those about keys not written, which a comparison lists on its own.
    const std::vector<std::string>& value_warnings() const { return value_warnings_; }
    // The first three refusals, how many more there are, and that nothing was written.
    std::string refusal_summary() const;

private:
    void add_refusal(std::string sentence);
    void add_warning(std::string sentence, bool about_value);

    std::vector<std::string> refusals_;
    std::vector<std::string> warnings_;
    std::vector<std::string> value_warnings_;
};

// "model_config.ini, line 14: [model configuration] resolutionX=70000": where
// a key's value is, for the sentences above (no line when it is 0).
std::string key_place(const std::filesystem::path& path, std::size_t line, std::string_view section,
                      std::string_view key, std::string_view value);

}  // namespace kiv
