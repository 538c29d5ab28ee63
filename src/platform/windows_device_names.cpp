// Names that stand for no file on Windows.
#if defined(_WIN32)

#include "platform/windows_device_names.hpp"

namespace kiv::platform::windows {

namespace {

wchar_t upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool starts_with_nocase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upper(text[i]) != upper(prefix[i])) return false;
    return true;
}

}  // namespace

std::string device_named(std::wstring_view file_name) {
    // Cuts at the first dot, so "con .tar.gz" gives "con ", and "con" once the trailing spaces go.
    // Without a dot, find returns npos and substr keeps the whole name.
    file_name = file_name.substr(0, file_name.find(L'.'));
    while (!file_name.empty() && file_name.back() == L' ') file_name.remove_suffix(1);
    std::string name;
    for (wchar_t c : file_name) {
        // The names sought are ASCII, so any other character rules a match out; it also keeps the
        // narrowing cast lossless.
        if (c > 0x7F) return {};
        name += static_cast<char>(upper(c));
    }
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") return name;
    if (name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '1' &&
        name[3] <= '9')
        return name;
    return {};
}

SpecialPath special_path(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    // Pipes come first: in \\.\pipe\x the rest holds a backslash, so the device test below would
    // not catch it.
    for (std::wstring_view prefix : {L"\\\\.\\pipe\\", L"\\\\?\\pipe\\", L"//./pipe/"})
        if (starts_with_nocase(text, prefix)) return SpecialPath::pipe;
    // \\.\COM1, \\.\PhysicalDrive0: a device; \\.\C:\file is a file.
    if (starts_with_nocase(text, L"\\\\.\\") || starts_with_nocase(text, L"//./")) {
        // Both prefixes are four characters long. A rest with a separator or colon is not settled
        // here but goes on to the file name test, so \\.\C:\NUL still counts as a device.
        const std::wstring_view rest = std::wstring_view(text).substr(4);
        if (rest.find_first_of(L"\\/:") == std::wstring_view::npos) return SpecialPath::device;
    }
    if (!device_named(path.filename().native()).empty()) return SpecialPath::device;
    return SpecialPath::none;
}

}  // namespace kiv::platform::windows

#endif
