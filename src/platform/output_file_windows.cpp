// The output writer's steps on Windows, with the wide (UTF-16) file functions.
#if defined(_WIN32)

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/clock.hpp"
#include "platform/output_file_os.hpp"
#include "platform/windows_device_names.hpp"
#include "platform/windows_text.hpp"

namespace kiv::platform::output_os {

namespace {

// The C library's words for the failure, as the POSIX writer gives them.
std::string reason(DWORD err) { return std::strerror(windows::errno_of(err)); }

std::string random_letters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}() ^
                                           (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32)};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
    std::string s(6, 'x');
    for (char& c : s) c = kLetters[pick(generator)];
    return s;
}

HANDLE handle_of(const TempFile& temp) { return reinterpret_cast<HANDLE>(temp.handle); }

// Unlike POSIX, Windows refuses to open or replace a file for a moment while
// another program (a virus scanner, an indexer, another writer replacing the
// same file) has it open or is replacing it. Such refusals are tried again.
bool transient(DWORD err) {
    return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
}
constexpr int kAttempts = 100;  // up to a second in all
constexpr std::uint32_t kPauseMs = 10;

// Runs `attempt` (true on success) until it succeeds or fails for good; the
// last error is left in GetLastError().
template <class Attempt>
bool with_retries(Attempt attempt) {
    for (int i = 1;; ++i) {
        if (attempt()) return true;
        const DWORD err = GetLastError();
        if (!transient(err) || i == kAttempts) {
            SetLastError(err);
            return false;
        }
        sleep_ms(kPauseMs);
    }
}

}  // namespace

bool create_temp(const std::filesystem::path& dir, const std::string& target_name, bool /*replacing*/,
                 TempFile& temp, std::string& why) {
    // The name's first 200 bytes, cut at a character boundary: names are UTF-8 here.
    std::size_t cut = std::min<std::size_t>(target_name.size(), 200);
    while (cut > 0 && cut < target_name.size() &&
           (static_cast<unsigned char>(target_name[cut]) & 0xC0) == 0x80)
        --cut;
    const std::string base = target_name.substr(0, cut);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // No hidden attribute: the file keeps its attributes when it takes the target's place.
        const std::filesystem::path candidate =
            dir / std::filesystem::path(windows::to_wide("." + base + "." + random_letters() + ".tmp"));
        HANDLE h = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            temp.path = candidate;
            temp.handle = reinterpret_cast<std::intptr_t>(h);
            return true;
        }
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
            why = reason(err);
            return false;
        }
    }
    why = "no free temporary name";
    return false;
}

bool write_all(TempFile& temp, std::span<const std::uint8_t> bytes, std::string& why) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        int injected = 0;
        const DWORD chunk =
            static_cast<DWORD>(probe_write(std::min<std::size_t>(bytes.size() - done, 1u << 30), injected));
        if (injected != 0) {
            why = std::strerror(injected);
            return false;
        }
        DWORD written = 0;
        if (!WriteFile(handle_of(temp), bytes.data() + done, chunk, &written, nullptr)) {
            why = reason(GetLastError());
            return false;
        }
        if (written == 0) {
            why = std::strerror(ENOSPC);
            return false;
        }
        done += written;
    }
    return true;
}

bool copy_permissions(TempFile& temp, const std::filesystem::path& existing, std::string& why) {
    // Windows keeps a file's access rights in its folder's inherited ones; what
    // a replace would lose are the attributes the user set on the file.
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    const bool found = with_retries([&] {
        attributes = GetFileAttributesW(existing.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES;
    });
    if (!found) {
        why = reason(GetLastError());
        return false;
    }
    FILE_BASIC_INFO info{};
    info.FileAttributes = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (info.FileAttributes == 0) return true;
    if (!SetFileInformationByHandle(handle_of(temp), FileBasicInfo, &info, sizeof info)) {
        why = reason(GetLastError());
        return false;
    }
    return true;
}

bool flush_to_disk(TempFile& temp, std::string& why) {
    if (!FlushFileBuffers(handle_of(temp))) {
        why = reason(GetLastError());
        return false;
    }
    return true;
}

bool close(TempFile& temp, std::string& why) {
    HANDLE h = handle_of(temp);
    temp.handle = -1;
    if (!CloseHandle(h)) {
        why = reason(GetLastError());
        return false;
    }
    return true;
}

void discard(TempFile& temp) {
    if (temp.handle != -1) CloseHandle(handle_of(temp));
    temp.handle = -1;
    if (!temp.path.empty()) DeleteFileW(temp.path.c_str());
}

bool replace(const std::filesystem::path& temp, const std::filesystem::path& target, bool quick,
             std::string& why) {
    // One step that also works when the target exists; write-through makes the
    // move wait until it is on the disk, unless the caller asked for speed.
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (quick ? 0 : MOVEFILE_WRITE_THROUGH);
    if (!with_retries([&] { return MoveFileExW(temp.c_str(), target.c_str(), flags) != 0; })) {
        why = reason(GetLastError());
        return false;
    }
    return true;
}

Placement place_new(const std::filesystem::path& temp, const std::filesystem::path& target, bool durable,
                    std::string& why) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    const DWORD flags = durable ? MOVEFILE_WRITE_THROUGH : 0;
    if (with_retries([&] { return MoveFileExW(temp.c_str(), target.c_str(), flags) != 0; }))
        return Placement::placed;
    const DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return Placement::taken;
    why = reason(err);
    return Placement::failed;
}

bool usable_name(const std::filesystem::path& file, std::string& why) {
    switch (windows::special_path(file)) {
        case windows::SpecialPath::pipe:
            why = "it is a FIFO";
            return false;
        case windows::SpecialPath::device: {
            const std::string device = windows::device_named(file.filename().native());
            why = device.empty() ? "it is a device" : "it names the device " + device;
            return false;
        }
        case windows::SpecialPath::none:
            return true;
    }
    return true;
}

bool may_write(const std::filesystem::path& file, std::string& why) {
    // A read-only file is refused at once; otherwise opening it for writing
    // decides, as the question says. Nothing is written.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = std::strerror(EACCES);
        return false;
    }
    const bool ok = with_retries([&] {
        HANDLE h =
            CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    });
    if (!ok) why = reason(GetLastError());
    return ok;
}

bool may_create_in(const std::filesystem::path& dir, std::string& why) {
    // Windows has no cheap check of the right to create; creating the
    // temporary file tells. The folder must at least be there.
    const DWORD attributes = GetFileAttributesW(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        why = reason(GetLastError());
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

bool sync_file(const std::filesystem::path& file, std::string& why) {
    HANDLE h =
        CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = reason(GetLastError());
        return false;
    }
    const bool ok = FlushFileBuffers(h) != 0;
    if (!ok) why = reason(GetLastError());
    CloseHandle(h);
    return ok;
}

void sync_folder(const std::filesystem::path&) {
    // A folder's entries cannot be flushed on Windows; MOVEFILE_WRITE_THROUGH
    // made the replace itself durable.
}

}  // namespace kiv::platform::output_os

#endif
