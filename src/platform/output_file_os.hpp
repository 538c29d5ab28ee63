#pragma once
// The operating-system steps of the output writer (output_file.cpp), one
// implementation per system: output_file_posix.cpp here, a Windows one beside
// it. Each step returns false and puts the system's reason into `why`.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace kiv::platform::output_os {

// An open temporary file beside its target.
struct TempFile {
    std::filesystem::path path;
    std::intptr_t handle = -1;  // the system's handle; -1 when closed
    // The file has no name in the folder yet (`path` is the one it will get
    // when it is closed): a process that dies before then leaves nothing behind.
    bool unnamed = false;
};

// Creates a new file with a name no other call gets, hidden, in `dir`, named
// after `target_name`; where the system can, the file stays unnamed until it
// is closed. `replacing`: the target exists and its permissions will
// be copied, so the file starts readable by its owner only; otherwise it gets
// the permissions a newly created file gets.
bool create_temp(const std::filesystem::path& dir, const std::string& target_name, bool replacing,
                 TempFile& temp, std::string& why);
bool write_all(TempFile& temp, std::span<const std::uint8_t> bytes, std::string& why);
// Gives the temporary file the permissions (and, where allowed, the owner) of `existing`.
bool copy_permissions(TempFile& temp, const std::filesystem::path& existing, std::string& why);
// Flushes the file's data to the disk.
bool flush_to_disk(TempFile& temp, std::string& why);
// Closes the file; an unnamed one first gets its name (`path`, or another
// unused one beside it when that was taken meanwhile).
bool close(TempFile& temp, std::string& why);
// Closes (when open) and deletes the temporary file; failures are ignored.
void discard(TempFile& temp);

// Puts the temporary file in place of `target` in one step. `quick` may swap
// the two names instead of renaming over the target, which spares some file
// systems a forced write-out of the data (no durability is promised then).
bool replace(const std::filesystem::path& temp, const std::filesystem::path& target, bool quick,
             std::string& why);

// Gives the closed temporary file the name `target` only if nothing holds
// that name yet (not even a dangling link), in one step; `taken` leaves the
// temporary file as it was. `durable`: the new name is on the disk when it returns.
enum class Placement { placed, taken, failed };
Placement place_new(const std::filesystem::path& temp, const std::filesystem::path& target, bool durable,
                    std::string& why);

// Whether `file` can name a file at all: on Windows a device's name (CON,
// NUL, COM1, ...), with any extension, names the device in every folder.
bool usable_name(const std::filesystem::path& file, std::string& why);

// Whether the caller may write the existing file `file`, as opening it for
// writing would decide.
bool may_write(const std::filesystem::path& file, std::string& why);
// Whether the caller may create files in the folder `dir`.
bool may_create_in(const std::filesystem::path& dir, std::string& why);

// Flushes an existing file, or a folder's entries, to the disk.
bool sync_file(const std::filesystem::path& file, std::string& why);
// Best effort: some file systems cannot flush a folder, which is no failure.
void sync_folder(const std::filesystem::path& dir);

// What the disk answers, for tests: before every write into a temporary file,
// write_all asks the probe (when one is set) with the number of bytes it is
// about to hand to the system. The probe returns how many of them the system
// takes (fewer: a short write), or 0 with `error` set to an errno value (ENOSPC,
// EFBIG, EIO) for a write that fails. Set an empty probe to remove it.
using WriteProbe = std::function<std::size_t(std::size_t offered, int& error)>;
void set_write_probe(WriteProbe probe);
// What write_all calls: `offered` and no error when no probe is set.
std::size_t probe_write(std::size_t offered, int& error);

}  // namespace kiv::platform::output_os
