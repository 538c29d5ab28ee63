#include "config/unwritten_keys.hpp"

#include <map>
#include <utility>

#include "config/value_rules.hpp"

namespace kiv {

namespace {

// Names compare as the profile file compares them: without regard to ASCII case.
std::string folded(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

using Name = std::pair<std::string, std::string>;  // section and key, folded

}  // namespace

std::vector<UnwrittenKey> unwritten_keys(const platform::ProfileFile& file, const ProfileEntries& shown,
                                         std::span<const std::string_view> more_sections,
                                         std::string_view record) {
    std::map<std::string, bool> sections;  // folded name: looked at
    std::map<Name, const ProfileEntry*> entries;
    for (const ProfileEntry& e : shown) {
        sections[folded(e.section)] = true;
        entries.emplace(Name{folded(e.section), folded(e.key)}, &e);
    }
    for (std::string_view s : more_sections) sections[folded(s)] = true;

    const std::vector<platform::ProfileFile::KeyLine> lines = file.key_lines();
    // The line read() finds for each key.
    std::map<Name, const platform::ProfileFile::KeyLine*> found;
    for (const auto& l : lines)
        if (l.found) found.emplace(Name{folded(l.section), folded(l.key)}, &l);

    std::vector<UnwrittenKey> out;
    for (const auto& l : lines) {
        const Name name{folded(l.section), folded(l.key)};
        if (!sections.contains(name.first)) continue;
        UnwrittenKey key{l.line, l.section, l.key, l.value, {}, {}};
        const auto entry = entries.find(name);
        if (entry != entries.end()) key.module = entry->second->value;
        if (!l.found) {
            const auto first = found.find(name);
            if (first != found.end() && same_value_text(first->second->value, l.value)) continue;
            key.why = first != found.end() ? "line " + std::to_string(first->second->line) +
                                                 " gives the key first, and only that "
                                                 "line is read"
                                           : "only the first [" + l.section + "] section is read";
        } else if (entry == entries.end()) {
            key.why = "the file of " + std::string(record) + " has no such key";
        } else if (!entry->second->applied) {
            if (same_value_text(entry->second->value, l.value)) continue;
            key.why = "a Set keeps the module's value, " + entry->second->value;
        } else {
            continue;
        }
        out.push_back(std::move(key));
    }
    return out;
}

void warn_unwritten(const platform::ProfileFile& file, const std::vector<UnwrittenKey>& keys,
                    FileValueReport& report) {
    for (const UnwrittenKey& k : keys)
        report.warn_not_written(file.path(), k.line, k.section, k.key, k.value, k.why);
}

}  // namespace kiv
