#include "config/profile_entries.hpp"

namespace kiv {

bool write_profile_entries(platform::ProfileFile& file, const ProfileEntries& entries) {
    for (const ProfileEntry& e : entries)
        if (!file.write(e.section, e.key, e.value) && e.required) return false;
    return true;
}

}  // namespace kiv
