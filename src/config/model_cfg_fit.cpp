#include "config/model_cfg_fit.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "codec/ascii.hpp"
#include "config/algo_param_section.hpp"
#include "config/model_cfg.hpp"
#include "config/model_cfg_section.hpp"
#include "config/sensor_dsp.hpp"
#include "log/log.hpp"
#include "platform/input_file.hpp"
#include "platform/path_text.hpp"

namespace kiv {

namespace {

// A model configuration file is a few kilobytes; the profile file reads no more than this.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;
// Found sections named in a message, at most.
constexpr std::size_t kSectionsNamed = 8;

// The layout-1 sections the reader takes keys from (the others are shown only).
constexpr std::string_view kLayout1Read[] = {
    "Public",
    "Customer",
    "Model Information",
    "LED Asynchronous",
    "Auto Refresh",
    "Resolution",
    "Active Area",
    "Grid Point",
    "Dilation Corner",
    "Object Size",
    "Freeze Pixel",
    "Gap",
    "DILATION_corner",
    "Panel Mapping Information",
    "Factory Mode Information",
    "UE_Param",
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && codec::is_ascii_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && codec::is_ascii_space(s.back())) s.remove_suffix(1);
    return s;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Section names compare as the profile file compares them: without regard to ASCII case.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string quoted_list(const std::vector<std::string_view>& names, std::size_t at_most) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < at_most; ++i) {
        if (i) text += ", ";
        text += "\"" + std::string(names[i]) + "\"";
    }
    if (names.size() > at_most) text += ", ... (" + std::to_string(names.size()) + " in all)";
    return text;
}

// Why the bytes of a file cannot be an INI file, or empty.
std::string not_an_ini_file(std::string_view bytes) {
    if (bytes.empty()) return "it is empty";
    // Zero bytes belong to UTF-16 text only, which starts with its byte-order mark.
    if (!bytes.starts_with("\xFF\xFE") && bytes.find('\0') != bytes.npos)
        return "it holds binary data, not text";
    return {};
}

}  // namespace

std::vector<std::string_view> model_cfg_sections_read(std::uint16_t version) {
    const ModelCfgVersionInfo* info = model_cfg_version_info(version);
    if (!info) return {};
    if (info->layout == ModelCfgLayout::layout1) return {std::begin(kLayout1Read), std::end(kLayout1Read)};
    std::vector<std::string_view> sections = {kModelCfgSection, kSensorDspSection};
    if (info->algo_block) sections.push_back(kAlgoParamSection);
    return sections;
}

std::vector<std::string> profile_section_names(const platform::ProfileFile& file) {
    std::vector<std::string> names;
    for (const std::string& line : file.lines()) {
        const std::string_view t = trim(line);
        if (!t.starts_with('[')) continue;
        // As the profile file reads it: the name runs to the last "]", or to the line's end.
        std::string_view inner = t.substr(1);
        if (const auto close = inner.rfind(']'); close != inner.npos) inner = inner.substr(0, close);
        inner = trim(inner);
        const bool seen = std::any_of(names.begin(), names.end(),
                                      [&](const std::string& n) { return same_name(n, inner); });
        if (!seen) names.emplace_back(inner);
    }
    return names;
}

bool check_model_cfg_file_form(const std::filesystem::path& path, FlowFailure* failure) {
    std::error_code ec;
    const std::string name = platform::path_text(path);
    if (!std::filesystem::exists(path, ec)) {
        // Laid over the record, a missing file would read as all its defaults.
        log_printf("\r\nFail to open the file [%s]\r\n", name.c_str());
        return note_failure(
            failure, FlowFault::file_unreadable,
            "Cannot open " + name + ": it does not exist. Nothing was written to the module.");
    }
    std::string bytes;
    std::string why;
    if (!platform::read_input_file(path, kMaxFileBytes, bytes, &why)) {
        why += ". Nothing was written to the module.";
        log_printf("[Error] %s\r\n", why.c_str());
        return note_failure(failure, FlowFault::file_unreadable, why);
    }
    why = not_an_ini_file(bytes);
    if (why.empty() && profile_section_names(platform::ProfileFile(path)).empty())
        why = "it has no [section] line";
    if (why.empty()) return true;
    why = name + " is not a model configuration file: " + why + ". Nothing was written to the module.";
    log_printf("[Error] %s\r\n", why.c_str());
    return note_failure(failure, FlowFault::file_does_not_fit, why);
}

bool check_model_cfg_file_fits(const platform::ProfileFile& file, std::uint16_t version,
                               FlowFailure* failure) {
    const std::vector<std::string_view> expected = model_cfg_sections_read(version);
    if (expected.empty()) return true;
    const std::vector<std::string> found = profile_section_names(file);
    for (const std::string& name : found)
        for (std::string_view want : expected)
            if (same_name(name, want)) return true;
    const std::vector<std::string_view> found_views(found.begin(), found.end());
    char version_text[8];
    std::snprintf(version_text, sizeof version_text, "0x%03x", static_cast<unsigned>(version));
    const std::string why = platform::path_text(file.path()) + " does not fit the module's record (version " +
                            version_text + "): it has none of the sections " +
                            quoted_list(expected, expected.size()) + "; its sections are " +
                            (found.empty() ? "none" : quoted_list(found_views, kSectionsNamed)) +
                            ". Nothing was written to the module.";
    log_printf("[Error] %s\r\n", why.c_str());
    return note_failure(failure, FlowFault::file_does_not_fit, why);
}

}  // namespace kiv
