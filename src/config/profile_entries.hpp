#pragma once
// The keys a writer puts into a profile file, in the order written, as plain
// data: the same list is written into the operator's file or compared with
// another record's (what a Set would change).
#include <string>
#include <vector>

#include "platform/profile_file.hpp"

namespace kiv {

struct ProfileEntry {
    std::string section;
    std::string key;
    std::string value;
    // A key the writer may skip when the file refuses it (a parameter name the
    // profile file cannot take); a refused required key ends the write.
    bool required = true;
    // A key whose value a Set writes to the module; false for one that is
    // shown only (the record's version, identifiers a Set keeps): editing it
    // changes nothing, which the Set and the comparison say.
    bool applied = true;
};
using ProfileEntries = std::vector<ProfileEntry>;

// Writes the entries in order; false at the first required one that cannot be
// written (the file's error() says why).
bool write_profile_entries(platform::ProfileFile& file, const ProfileEntries& entries);

}  // namespace kiv
