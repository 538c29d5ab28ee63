/*
 * Writes whole files by filling a temporary file in the destination's folder and giving it the
 * final name only once it is written and closed. Replacing a target first follows its symbolic
 * links, so the link stays and the file behind it is replaced; creating a new file instead tries
 * candidate names until one is free. Each step leaves its reason in a string that fail() turns
 * into the caller's message. The rest checks a target without writing, compares two paths, syncs a
 * file already in place, and removes temporaries that earlier writes left behind.
 */
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"

#include <system_error>
#include <utility>

#include "platform/output_file_os.hpp"

namespace kiv::platform {

namespace {

// A chain of 40 links is still followed and a 41st is refused, which also ends a loop of links
// pointing at each other.
constexpr int kMaxLinkHops = 40;

// The name is free, or its folder is missing or no folder: the folder check says which.
bool not_there(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// Where the bytes really go: `target`, or the file its chain of links ends at.
bool follow_links(const std::filesystem::path& target, std::filesystem::path& real, std::string& why) {
    real = target;
    for (int hops = 0;; ++hops) {
        std::error_code ec;
        // symlink_status looks at the link itself, not at what it points to. A name that is not
        // there is no error: a dangling link yields the missing file's path, which the writer can
        // then create.
        const auto st = std::filesystem::symlink_status(real, ec);
        if (ec && !not_there(ec)) {
            why = ec.message();
            return false;
        }
        if (!std::filesystem::is_symlink(st)) return true;
        if (hops == kMaxLinkHops) {
            why = "too many levels of symbolic links";
            return false;
        }
        const auto link = std::filesystem::read_symlink(real, ec);
        if (ec) {
            why = ec.message();
            return false;
        }
        // A relative link counts from the folder of the link, not from the working directory:
        // out/latest pointing to run7.log gives out/run7.log.
        real = link.is_absolute() ? link : real.parent_path() / link;
    }
}

std::string kind_of(std::filesystem::file_type type) {
    switch (type) {
        case std::filesystem::file_type::directory:
            return "it is a directory";
        case std::filesystem::file_type::block:
        case std::filesystem::file_type::character:
            return "it is a device";
        case std::filesystem::file_type::fifo:
            return "it is a FIFO";
        case std::filesystem::file_type::socket:
            return "it is a socket";
        default:
            return "it is not a regular file";
    }
}

// A bare file name has an empty parent path, which the system cannot look up, so the current
// folder is named as ".".
std::filesystem::path folder_of(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

struct Target {
    std::filesystem::path real;  // the file that gets replaced or created
    bool exists = false;
};

// The checks both the writer and check_output_target make.
bool examine(const std::filesystem::path& target, Target& t, std::string& why) {
    // A path ending in a separator, such as logs/, has no file name and is refused before anything
    // is looked up.
    if (target.empty() || !target.has_filename()) {
        why = "no file name";
        return false;
    }
    if (!follow_links(target, t.real, why) || !output_os::usable_name(t.real, why)) return false;
    std::error_code ec;
    const auto st = std::filesystem::status(t.real, ec);
    if (ec && !not_there(ec)) {
        why = ec.message();
        return false;
    }
    if (std::filesystem::exists(st)) {
        if (!std::filesystem::is_regular_file(st)) {
            why = kind_of(st.type());
            return false;
        }
        t.exists = true;
        // A file that exists is settled here; the folder checks below serve only a file still to
        // be created.
        return output_os::may_write(t.real, why);
    }
    const auto dir = folder_of(t.real);
    const auto dir_st = std::filesystem::status(dir, ec);
    if (!std::filesystem::exists(dir_st)) {
        why = "the folder " + path_text(dir) + " does not exist";
        return false;
    }
    if (!std::filesystem::is_directory(dir_st)) {
        why = path_text(dir) + " is not a folder";
        return false;
    }
    return true;
}

// Returns false in every case, so that callers can return its result directly. The message names
// the path the caller gave, not the one its links lead to.
bool fail(std::string* error, const std::filesystem::path& target, const std::string& why) {
    if (error) *error = "cannot write " + path_text(target) + ": " + why;
    return false;
}

}  // namespace

bool write_output_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                       std::string* error, OutputSync sync) {
    std::string why;
    Target t;
    if (!examine(target, t, why)) return fail(error, target, why);

    const auto dir = folder_of(t.real);
    output_os::TempFile temp;
    if (!output_os::create_temp(dir, path_text(t.real.filename()), t.exists, temp, why))
        return fail(error, target, "cannot create a temporary file in " + path_text(dir) + ": " + why);
    // The chain stops at the first failure, so why holds that step's reason. Permissions are
    // copied before replace, so that the new content does not appear under the target's name with
    // the temporary file's own. The flush also comes before replace: otherwise a crash could leave
    // the name on data that never reached the disk.
    const bool written = output_os::write_all(temp, bytes, why) &&
                         (!t.exists || output_os::copy_permissions(temp, t.real, why)) &&
                         (sync != OutputSync::to_disk || output_os::flush_to_disk(temp, why)) &&
                         output_os::close(temp, why) &&
                         output_os::replace(temp.path, t.real, sync == OutputSync::to_system, why);
    if (!written) {
        output_os::discard(temp);
        return fail(error, target, why);
    }
    // Flushing the file covers its data, not its name in the folder, so the folder is synced once
    // replace has changed it.
    if (sync == OutputSync::to_disk) output_os::sync_folder(dir);
    return true;
}

bool write_output_file(const std::filesystem::path& target, std::string_view bytes, std::string* error,
                       OutputSync sync) {
    return write_output_file(
        target, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), error, sync);
}

// name_for is asked for 1, 2, 3 and so on, and must return an empty path at some point to end the
// search when all its names are taken. Error messages carry the first name, even when a later one
// fails.
bool write_new_output_file(const std::filesystem::path& folder,
                           const std::function<std::filesystem::path(unsigned n)>& name_for,
                           std::span<const std::uint8_t> bytes, std::filesystem::path* written,
                           std::string* error, OutputSync sync) {
    // dir is what the system calls get, while the path handed back is built from folder: an empty
    // folder gives a.txt, not ./a.txt.
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
    const std::filesystem::path first = name_for(1);
    const std::filesystem::path named = folder / first;
    std::string why;
    if (first.empty() || !first.has_filename()) return fail(error, named, "no file name");
    std::error_code ec;
    const auto dir_st = std::filesystem::status(dir, ec);
    if (!std::filesystem::exists(dir_st))
        return fail(error, named, "the folder " + path_text(dir) + " does not exist");
    if (!std::filesystem::is_directory(dir_st))
        return fail(error, named, path_text(dir) + " is not a folder");

    // The file is complete before it gets a name: a name once taken is never written again.
    output_os::TempFile temp;
    if (!output_os::create_temp(dir, path_text(first.filename()), false, temp, why))
        return fail(error, named, "cannot create a temporary file in " + path_text(dir) + ": " + why);
    const bool durable = sync == OutputSync::to_disk;
    if (!output_os::write_all(temp, bytes, why) || (durable && !output_os::flush_to_disk(temp, why)) ||
        !output_os::close(temp, why)) {
        output_os::discard(temp);
        return fail(error, named, why);
    }
    for (unsigned n = 1;; ++n) {
        const std::filesystem::path name = n == 1 ? first : name_for(n);
        if (name.empty()) {
            why = "every name tried is taken";
            break;
        }
        const std::filesystem::path target = dir / name;
        // A name seen taken costs no attempt; place_new alone decides for the others.
        std::error_code seen;
        // symlink_status makes a dangling link count as taken too. When the look itself fails, the
        // name still goes to place_new.
        if (std::filesystem::symlink_status(target, seen).type() != std::filesystem::file_type::not_found &&
            !seen)
            continue;
        // Another process may take the name after the look above, so a taken answer here moves on
        // to the next number, with the finished temporary file kept for it.
        const output_os::Placement placed = output_os::place_new(temp.path, target, durable, why);
        if (placed == output_os::Placement::taken) continue;
        if (placed == output_os::Placement::failed) break;
        if (durable) output_os::sync_folder(dir);
        if (written) *written = folder / name;
        return true;
    }
    output_os::discard(temp);
    return fail(error, named, why);
}

// For an existing file examine has already asked may_write; only a file to be created needs the
// question about its folder. The answer holds for this moment, so the writer runs examine again.
bool check_output_target(const std::filesystem::path& target, std::string* error) {
    std::string why;
    Target t;
    if (!examine(target, t, why)) return fail(error, target, why);
    if (!t.exists && !output_os::may_create_in(folder_of(t.real), why)) return fail(error, target, why);
    return true;
}

// Two existing files are compared by identity, so hard links to one file count as the same. If
// either is missing, or the comparison fails, the full paths are compared as text. A path whose
// links cannot be followed is taken as given.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::string why;
    std::filesystem::path real_a, real_b;
    if (!follow_links(a, real_a, why)) real_a = a;
    if (!follow_links(b, real_b, why)) real_b = b;
    std::error_code ec_a, ec_b;
    if (std::filesystem::exists(real_a, ec_a) && std::filesystem::exists(real_b, ec_b)) {
        std::error_code ec;
        const bool one = std::filesystem::equivalent(real_a, real_b, ec);
        if (!ec) return one;
    }
    const auto full = [](const std::filesystem::path& p) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(p, ec);
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(ec ? p : absolute, ec);
        std::string text = path_text(ec ? absolute.lexically_normal() : canonical);
#if defined(_WIN32)
        // The system's file names ignore case; names that do not exist yet are compared by their text.
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
#endif
        return text;
    };
    return full(real_a) == full(real_b);
}

// Follows links as the writer does, to reach the file that really holds the bytes, then syncs its
// folder so that the name lasts as well.
bool sync_output_file(const std::filesystem::path& target, std::string* error) {
    std::string why;
    std::filesystem::path real;
    if (!follow_links(target, real, why) || !output_os::sync_file(real, why)) return fail(error, target, why);
    output_os::sync_folder(folder_of(real));
    return true;
}

namespace output_os {

namespace {
// One probe for the whole process, built on first use so that it does not depend on the order of
// static initialisation. It has no lock: set it while no write is running.
WriteProbe& probe() {
    static WriteProbe p;
    return p;
}
}  // namespace

void set_write_probe(WriteProbe p) { probe() = std::move(p); }

// A probe can shorten a write but not lengthen it: with 4096 bytes offered, an answer of 100 gives
// 100 and an answer of 5000 gives 4096. Without a probe the full size passes.
std::size_t probe_write(std::size_t offered, int& error) {
    error = 0;
    if (!probe()) return offered;
    const std::size_t allowed = probe()(offered, error);
    return allowed < offered ? allowed : offered;
}

}  // namespace output_os

namespace {

// Whether `name` is one the writer gives a temporary file for `target_name`
// (output_os::create_temp): "." + the target's name + "." + six letters or
// digits + ".tmp", the target's name cut to its first 200 bytes (at a
// character's start on Windows, so up to three fewer).
bool is_temporary_of(const std::string& name, const std::string& target_name) {
    constexpr std::size_t kBaseBytes = 200;
    constexpr std::size_t kTail = std::string_view(".XXXXXX.tmp").size();
    // The tail is 11 characters, so the shortest match has 13: the leading dot, a name of one
    // character and the tail.
    if (name.size() < 1 + kTail + 1 || name[0] != '.' || !name.ends_with(".tmp")) return false;
    const std::string letters = name.substr(name.size() - kTail + 1, 6);
    if (name[name.size() - kTail] != '.' ||
        letters.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") !=
            std::string::npos)
        return false;
    // For .log.txt.a1B2c3.tmp, 19 characters long, the letters start at 9 and the base is the 7
    // characters from 1, log.txt.
    const std::string base = name.substr(1, name.size() - 1 - kTail);
    if (base == target_name) return true;
    // A cut base is accepted only for a target name over 200 bytes, and must then be 197 to 200
    // bytes long; a shorter name has to match in full.
    return target_name.size() > kBaseBytes && base.size() + 3 >= kBaseBytes && base.size() <= kBaseBytes &&
           target_name.starts_with(base);
}

}  // namespace

// Temporaries lie beside the file the links lead to, so that folder is searched. A write to the
// same target still in progress has a matching name too, so call this only when none is running.
void remove_left_temporaries(const std::filesystem::path& target) {
    std::filesystem::path real;
    std::string why;
    if (target.empty() || !target.has_filename() || !follow_links(target, real, why)) return;
    const std::string target_name = path_text(real.filename());
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder_of(real), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!is_temporary_of(path_text(it->path().filename()), target_name)) continue;
        // Kept apart from ec, so that one file that cannot be removed does not end the loop.
        std::error_code file_ec;
        // Only a file: a folder or a link of that name is nothing the writer made.
        if (it->symlink_status(file_ec).type() == std::filesystem::file_type::regular)
            std::filesystem::remove(it->path(), file_ec);
    }
}

}  // namespace kiv::platform
