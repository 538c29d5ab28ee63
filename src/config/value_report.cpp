#include "config/value_report.hpp"

#include "log/log.hpp"
#include "platform/path_text.hpp"

namespace kiv {

namespace {

std::string file_and_line(const std::filesystem::path& path, std::size_t line) {
    std::string text = platform::path_text(path);
    if (line > 0) text += ", line " + std::to_string(line);
    return text;
}

}  // namespace

std::string key_place(const std::filesystem::path& path, std::size_t line, std::string_view section,
                      std::string_view key, std::string_view value) {
    return file_and_line(path, line) + ": [" + std::string(section) + "] " + std::string(key) + "=" +
           std::string(value);
}

void FileValueReport::refuse(const platform::ProfileFile& file, std::string_view section,
                             std::string_view key, std::string_view value, const ValueRule& rule) {
    add_refusal(key_place(file.path(), file.line_of(section, key), section, key, value) +
                " is not taken: " + std::string(key) + " takes " + rule_takes(rule) + ".");
}

void FileValueReport::refuse_at(const std::filesystem::path& path, std::size_t line, std::string_view name,
                                std::string_view value, const ValueRule& rule) {
    add_refusal(file_and_line(path, line) + ": the value \"" + std::string(value) + "\" (" +
                std::string(name) + ") is not taken: " + std::string(name) + " takes " + rule_takes(rule) +
                ".");
}

void FileValueReport::refuse_long_text(const platform::ProfileFile& file, std::string_view section,
                                       std::string_view key, std::string_view value, std::size_t chars,
                                       std::size_t max_chars) {
    add_refusal(key_place(file.path(), file.line_of(section, key), section, key, value) + " has " +
                std::to_string(chars) + " characters, more than the " + std::to_string(max_chars) +
                " its field holds: it is not taken.");
}

void FileValueReport::warn_cut_text(const platform::ProfileFile& file, std::string_view section,
                                    std::string_view key, std::size_t chars, std::size_t max_chars,
                                    std::string_view kept) {
    add_warning(file_and_line(file.path(), file.line_of(section, key)) + ": [" + std::string(section) + "] " +
                    std::string(key) + " has " + std::to_string(chars) + " characters, more than the " +
                    std::to_string(max_chars) + " its field holds: it is written cut to \"" +
                    std::string(kept) + "\".",
                true);
}

void FileValueReport::warn_not_written(const std::filesystem::path& path, std::size_t line,
                                       std::string_view section, std::string_view key, std::string_view value,
                                       std::string_view why) {
    add_warning(key_place(path, line, section, key, value) + " is not written: " + std::string(why) + ".",
                false);
}

std::string FileValueReport::refusal_summary() const {
    if (refusals_.empty()) return {};
    // A few are named here; the log names every one.
    constexpr std::size_t kNamed = 3;
    std::string text;
    for (std::size_t i = 0; i < refusals_.size() && i < kNamed; ++i) text += (i ? " " : "") + refusals_[i];
    if (refusals_.size() > kNamed) {
        const std::size_t more = refusals_.size() - kNamed;
        text += " " + std::to_string(more) + (more == 1 ? " more value is" : " more values are") +
                " not taken either (the log names each).";
    }
    return text + " Nothing was written to the module.";
}

void FileValueReport::add_refusal(std::string sentence) {
    log_printf("[Error] %s\r\n", sentence.c_str());
    refusals_.push_back(std::move(sentence));
}

void FileValueReport::add_warning(std::string sentence, bool about_value) {
    log_printf("[Warning] %s\r\n", sentence.c_str());
    if (about_value) value_warnings_.push_back(sentence);
    warnings_.push_back(std::move(sentence));
}

}  // namespace kiv
