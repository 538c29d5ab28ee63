/*
 * Opens and reads regular files within a size limit, and words the refusals. open_input_file()
 * inspects the path, opens it and applies the same check() to both results; read_input_file()
 * builds on it and enforces the limit again on the bytes it really gets. The system calls sit
 * behind inspect_input_path() and open_regular_file(), which return errno values that are turned
 * into sentences here.
 */
#include "platform/input_file.hpp"
#include "platform/path_text.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/input_file_system.hpp"
#if defined(_WIN32)
#include "platform/windows_device_names.hpp"
#endif

namespace kiv::platform {

namespace {

void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// The same words as the output writer's refusals.
const char* kind_text(InputFileKind kind) {
    switch (kind) {
        case InputFileKind::directory:
            return "it is a directory";
        case InputFileKind::fifo:
            return "it is a FIFO";
        case InputFileKind::character_device:
        case InputFileKind::block_device:
            return "it is a device";
        case InputFileKind::socket:
            return "it is a socket";
        default:
            return "it is not a regular file";
    }
}

// The kind is tested before the size, so a folder or a device is named as such whatever size it
// reports. A file of exactly max_bytes passes.
bool check(const std::filesystem::path& path, const InputFileInfo& info, std::uint64_t max_bytes,
           std::string* error) {
    if (info.kind != InputFileKind::regular) {
        set_error(error, "cannot read " + path_text(path) + ": " + kind_text(info.kind));
        return false;
    }
    if (info.size > max_bytes) {
        set_error(error, "cannot read " + path_text(path) + ": it is larger than " + size_text(max_bytes));
        return false;
    }
    return true;
}

}  // namespace

InputFilePtr open_input_file(const std::filesystem::path& path, std::string* error, std::uint64_t max_bytes) {
    if (path.empty()) {
        set_error(error, "no file name given");
        return nullptr;
    }
    // Looked at before it is opened, so that nothing but a regular file is ever
    // opened; and again once open, in case the path was swapped meanwhile.
    InputFileInfo info;
    int err = inspect_input_path(path, &info);
    if (err != 0) {
        set_error(error, "cannot read " + path_text(path) + ": " + std::strerror(err));
        return nullptr;
    }
    if (!check(path, info, max_bytes, error)) return nullptr;
    std::FILE* file = nullptr;
    err = open_regular_file(path, &file, &info);
    if (err != 0) {
        set_error(error, "cannot read " + path_text(path) + ": " + std::strerror(err));
        return nullptr;
    }
    // Owned before the second check, so that a refusal there closes the file. `info` now describes
    // the opened file, not the path looked at earlier.
    InputFilePtr owned(file);
    if (!check(path, info, max_bytes, error)) return nullptr;
    return owned;
}

bool read_input_file(const std::filesystem::path& path, std::uint64_t max_bytes, std::string& out,
                     std::string* error) {
    InputFilePtr file = open_input_file(path, error, max_bytes);
    if (!file) return false;
    std::string text;
    char buf[65536];
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, file.get());
        // The file may have grown since it was looked at.
        if (n > max_bytes - text.size()) {
            set_error(error,
                      "cannot read " + path_text(path) + ": it is larger than " + size_text(max_bytes));
            return false;
        }
        text.append(buf, n);
        // A short read means the end of the file or an error, and ferror() below tells which. A
        // file of exactly 65536 bytes takes one more read, which returns 0.
        if (n < sizeof buf) break;
    }
    if (std::ferror(file.get())) {
        set_error(error, "cannot read " + path_text(path) + ": " + std::strerror(errno));
        return false;
    }
    // Assigned only after everything was read, so `out` keeps its old content on failure.
    out = std::move(text);
    return true;
}

std::string size_text(std::uint64_t bytes) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // Stops at the last unit: 2^50 bytes print as 1024 TiB. A whole value is printed without
    // decimals, so 1536 bytes give 1.5 KiB but 2048 give 2 KiB.
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    if (value == static_cast<double>(static_cast<std::uint64_t>(value)))
        std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(value), units[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::filesystem::path full_input_path(const std::filesystem::path& path) {
    if (path.empty() || path.is_absolute()) return path;
#if defined(_WIN32)
    if (windows::special_path(path) != windows::SpecialPath::none) return path;
#endif
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    // An empty path is the only sign of failure; the error code is not passed on.
    return ec ? std::filesystem::path() : full;
}

}  // namespace kiv::platform
