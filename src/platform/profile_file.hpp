#pragma once
// Profile (INI) files: the one reader and the one writer of every INI file of
// the program. `ProfileFile` behaves as the Windows profile-string functions
// and the INI-file class do on one file:
//
// - A written key reaches the file at once (the file is rewritten through the
//   output writer after every write). A key written again is replaced in place;
//   a new key goes after the last key of its section; a new section is appended
//   at the end of the file; keys keep the order in which they were first written.
//   Every other line of the file (comments, blank lines, unknown lines) is kept.
// - Section and key names compare without regard to ASCII case; the first
//   section and, inside it, the first key of a name count.
// - A missing key (nullopt) and an empty value ("") are told apart. Values are
//   cut to 255 characters (UTF-16 units), surrounding blanks are dropped and a
//   value enclosed in a pair of quotes (' or ") is read without them.
// - Lines: "[name]" opens a section, "key=value" is a key, a line starting with
//   ";" is a comment; lines end in CR LF, LF or CR. Lines before the first
//   section and lines without "=" are kept but are no keys.
// - Character sets: UTF-16LE with a byte-order mark, UTF-8 (with or without
//   one) and otherwise Windows-1252 are read. The file is written as plain ASCII
//   ("[section]\r\nkey=value\r\n") when every character is ASCII, otherwise as
//   UTF-16LE with a byte-order mark.
// - The file is read when first needed and read again whenever it changed on
//   disk (another object or program wrote or deleted it), so several objects on
//   one path see each other's writes, as the system's functions would. A change
//   is noticed by the file's identity, size and times (a program that rewrites
//   it in place at the same size within one tick of the file system's clock
//   goes unnoticed until the next change).
// - Each write reaches the file through the output writer without waiting for
//   the disk (hundreds of keys are written one by one); sync(), and the
//   destructor, then flush the file to the disk once.
// - A file the program produces whole (a Get's file) is built in memory
//   instead (ProfileMode::in_memory): the object starts empty whatever is on
//   disk, writes and reads go to the object alone with the rules above (the
//   bytes are those key-by-key writes into a new file would give), and
//   commit() replaces the file in one step, flushed to the disk. Until then
//   the file is untouched; an object dropped without commit() leaves it as it was.
//
// Names and values are UTF-8. Writers return false when the file could not be
// written; error() then says why, naming the file. A file that exists but cannot
// be read (not a regular file, unreadable, larger than 64 MiB) reads as empty,
// sets error() and refuses every write, so that nothing in it is lost.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::platform {

inline constexpr std::size_t kProfileValueMaxChars = 255;

enum class ProfileMode {
    on_disk,    // every write reaches the file at once
    in_memory,  // starts empty; the file is written once, by commit()
};

class ProfileFile {
public:
    explicit ProfileFile(std::filesystem::path path, ProfileMode mode = ProfileMode::on_disk);
    // On disk: flushes the file to the disk when it was written (sync()). In
    // memory: writes nothing.
    ~ProfileFile();
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // --- the profile-string functions ---

    // The key's value; nullopt when the section or the key is missing.
    std::optional<std::string> read(std::string_view section, std::string_view key) const;
    // Stores `value` (cut to 255 characters) under the key. Refuses (false) a
    // name or value with a line break or a zero character, an empty name, a key
    // name with "=" or starting with "[" or ";", a section name with "]".
    bool write(std::string_view section, std::string_view key, std::string_view value);

    // --- the INI-file class ---

    // The value, or `fallback` when the key is missing.
    std::string read_string(std::string_view section, std::string_view key, std::string_view fallback) const;
    // Decimal text in the signed 32-bit range, or "0x"/"0X" and 1 to 8 hex
    // digits; `fallback` when the key is missing or its text is not such an integer.
    std::int32_t read_integer(std::string_view section, std::string_view key, std::int32_t fallback) const;
    // A decimal number (point or comma as the decimal separator, optional
    // exponent); `fallback` when the key is missing or the text is not a number.
    double read_float(std::string_view section, std::string_view key, double fallback) const;
    bool write_string(std::string_view section, std::string_view key, std::string_view value) {
        return write(section, key, value);
    }
    bool write_integer(std::string_view section, std::string_view key, std::int32_t value);  // "%d"
    // General format with 15 significant digits, no trailing zeros or bare
    // point, always a decimal point (1.5, 12, 1e+20).
    bool write_float(std::string_view section, std::string_view key, double value);

    // --- where the keys are ---

    // One "key=value" line inside a section, as the file holds it.
    struct KeyLine {
        std::size_t line = 0;  // counted from 1
        std::string section;   // the name of the section it is in, as written
        std::string key;       // as written
        std::string value;     // as read() gives it
        // The line read() finds for its section and key: the first of that
        // name in the first section of that name. A later one is never read.
        bool found = false;
    };
    // Every key line, in file order.
    std::vector<KeyLine> key_lines() const;
    // The line (counted from 1) of the key read() finds; 0 when the key is missing.
    std::size_t line_of(std::string_view section, std::string_view key) const;

    // --- state ---

    // The lines of the file as read (UTF-8, without line ends): what a viewer shows.
    std::vector<std::string> lines() const;
    // Flushes what was written to the disk; true when nothing needed it.
    bool sync();
    // In memory: writes the document as the file's whole new content through
    // the output writer, flushed to the disk; false (error() says why) leaves
    // the file as it was. On disk: sync().
    bool commit();
    // False once reading or writing the file failed; error() says why.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    struct Document;
    bool refresh() const;  // reads the file again when it changed on disk

    std::filesystem::path path_;
    ProfileMode mode_;
    mutable std::unique_ptr<Document> doc_;
    mutable std::string error_;
    bool unsynced_ = false;
};

}  // namespace kiv::platform
