#pragma once
// The operating-system steps of the output writer (output_file.cpp), one
// implementation per system: output_file_posix.cpp here, a Windows one beside
// it. Each step returns false and puts the system's reason into `why`.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kiv::platform::output_os {

// An open temporary file beside its target.
struct TempFile {
    std::filesystem::path path;
    std::intptr_t handle = -1;  // the system's handle; -1 when closed
};

// Creates a new file with a name no other call gets, hidden, in `dir`, named
// after `target_name`. `replacing`: the target exists and its permissions will
// be copied, so the file starts readable by its owner only; otherwise it gets
// the permissions a newly created file gets.
bool create_temp(const std::filesystem::path& dir, const std::string& target_name, bool replacing,
                 TempFile& temp, std::string& why);
bool write_all(TempFile& temp, std::span<const std::uint8_t> bytes, std::string& why);
// Gives the temporary file the permissions (and, where allowed, the owner) of `existing`.
bool copy_permissions(TempFile& temp, const std::filesystem::path& existing, std::string& why);
// Flushes the file's data to the disk.
bool flush_to_disk(TempFile& temp, std::string& why);
bool close(TempFile& temp, std::string& why);
// Closes (when open) and deletes the temporary file; failures are ignored.
void discard(TempFile& temp);

// Puts the temporary file in place of `target` in one step. `quick` may swap
// the two names instead of renaming over the target, which spares some file
// systems a forced write-out of the data (no durability is promised then).
bool replace(const std::filesystem::path& temp, const std::filesystem::path& target, bool quick,
             std::string& why);

// Whether the caller may write the existing file `file`, as opening it for
// writing would decide.
bool may_write(const std::filesystem::path& file, std::string& why);
// Whether the caller may create files in the folder `dir`.
bool may_create_in(const std::filesystem::path& dir, std::string& why);

// Flushes an existing file, or a folder's entries, to the disk.
bool sync_file(const std::filesystem::path& file, std::string& why);
// Best effort: some file systems cannot flush a folder, which is no failure.
void sync_folder(const std::filesystem::path& dir);

}  // namespace kiv::platform::output_os
