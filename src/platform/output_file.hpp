#pragma once
// The one way the program writes a file. The bytes go into a new temporary
// file with a unique name in the target's folder, which then replaces the
// target in one step (rename), so that a crash, a full disk or a second
// writer never leaves half a file under the target's name. Where the system
// allows (Linux), the temporary file has no name until it is complete, so a
// writer killed meanwhile leaves nothing behind.
//
// - A target that is a symbolic link is followed: the file it points to is
//   replaced and the link stays.
// - An existing target keeps its permissions (and its owner where the system
//   allows). A file the caller may not write is refused, as writing into it
//   would be.
// - A target that is a directory, a device, a FIFO or a socket is refused.
// - Every failure (the checks above, creating, writing, flushing or renaming
//   the temporary file) comes back as false with a message naming the file,
//   and the temporary file is removed.
//
// The target is a new file afterwards: a lock held on the old one, or another
// hard link to it, does not carry over. Serialise writers with a lock on a
// separate file, and re-open the target after taking the lock.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kiv::platform {

// How far a write goes before it reports success.
enum class OutputSync {
    // The data and the folder entry are flushed to the disk (fsync): the file
    // survives a power cut once the write has returned true.
    to_disk,
    // Handed to the operating system only, for files rewritten many times in a
    // row (the profile files): readers see it at once and never see half a
    // file, but a power cut before the next sync_output_file may leave the file
    // with older content or empty.
    to_system,
};

// Writes `bytes` as the whole new content of `target`. On failure *error (if
// given) holds a message such as "cannot write cam_l.png: it is a directory".
bool write_output_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                       std::string* error, OutputSync sync = OutputSync::to_disk);
bool write_output_file(const std::filesystem::path& target, std::string_view bytes, std::string* error,
                       OutputSync sync = OutputSync::to_disk);

// Writes `bytes` as a new file in `folder` under the first of the names
// `name_for(1)`, `name_for(2)`, ... that nothing holds yet (no file, folder or
// link, not even a dangling one): the complete file takes its name in one
// step that fails when the name is there, so that writers at the same time
// never get one name and nothing is ever replaced. `name_for` gives an empty
// name when there is none left to try. True with *written (when given) the
// file written; on failure *error says why, naming the first name.
bool write_new_output_file(const std::filesystem::path& folder,
                           const std::function<std::filesystem::path(unsigned n)>& name_for,
                           std::span<const std::uint8_t> bytes, std::filesystem::path* written,
                           std::string* error, OutputSync sync = OutputSync::to_disk);

// The checks write_output_file makes before it writes, without writing: the
// target is (or, through its links, points to) a regular file the caller may
// write, or a new name in an existing folder the caller may write. For a
// command that should refuse its work when it could not save the result.
bool check_output_target(const std::filesystem::path& target, std::string* error);

// Whether two names lead to one file, as the writer and the system see them:
// relative names taken from the current folder, symbolic links followed where
// they are (a dangling one to the name it gives), two names of one existing
// file (hard links) one file, and on Windows letters compared without regard
// to case. Also for names nothing holds yet.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Flushes an existing file written with OutputSync::to_system (and its folder
// entry) to the disk.
bool sync_output_file(const std::filesystem::path& target, std::string* error);

// Removes the temporary files a writer of `target` left beside it when it was
// killed between naming its temporary file and putting it in place (a
// window even an unnamed file has: it is named just before the rename).
// Only for a target whose writers take turns under a lock the caller holds:
// a writer at work now would lose its file.
void remove_left_temporaries(const std::filesystem::path& target);

}  // namespace kiv::platform
