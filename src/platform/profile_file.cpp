#include "platform/profile_file.hpp"
#include "platform/path_text.hpp"

#include <algorithm>

#include "codec/number_text.hpp"
#include "codec/text.hpp"
#include "platform/input_file.hpp"
#include "platform/output_file.hpp"
#include "platform/profile_file_os.hpp"

namespace kiv::platform {

namespace {

constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

bool has_line_break_or_zero(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

}  // namespace

// The file as lines, each classified once when it is read or written.
struct ProfileFile::Document {
    enum class Kind { other, section, key };
    struct Line {
        std::string text;  // as in the file, without its line end
        Kind kind = Kind::other;
        std::string name;  // the section's or the key's name, blanks around it dropped
    };
    std::vector<Line> lines;
    bool exists = false;
    bool unreadable = false;  // the file is there but could not be read: never write over it
    profile_os::FileStamp stamp;

    static Line classify(std::string text) {
        Line line{std::move(text), Kind::other, {}};
        const std::string_view t = trim(line.text);
        if (t.starts_with('[')) {
            // The name runs to the last "]"; without one, to the end of the line.
            std::string_view inner = t.substr(1);
            if (const auto close = inner.rfind(']'); close != inner.npos) inner = inner.substr(0, close);
            line.kind = Kind::section;
            line.name = std::string(trim(inner));
        } else if (!t.starts_with(';')) {
            if (const auto eq = t.find('='); eq != t.npos) {
                line.kind = Kind::key;
                line.name = std::string(trim(t.substr(0, eq)));
            }
        }
        return line;
    }

    void parse(std::string_view text) {
        lines.clear();
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\r' && text[i] != '\n') continue;
            lines.push_back(classify(std::string(text.substr(start, i - start))));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
        if (start < text.size()) lines.push_back(classify(std::string(text.substr(start))));
    }

    // The first section of that name: its header line, or lines.size().
    std::size_t find_section(std::string_view section) const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Kind::section && same_name(lines[i].name, section)) return i;
        return lines.size();
    }
    // One past the section's last line.
    std::size_t section_end(std::size_t header) const {
        std::size_t i = header + 1;
        while (i < lines.size() && lines[i].kind != Kind::section) ++i;
        return i;
    }
    // The key's line in the section, or lines.size().
    std::size_t find_key(std::string_view section, std::string_view key) const {
        const std::size_t header = find_section(section);
        if (header == lines.size()) return lines.size();
        const std::size_t end = section_end(header);
        for (std::size_t i = header + 1; i < end; ++i)
            if (lines[i].kind == Kind::key && same_name(lines[i].name, key)) return i;
        return lines.size();
    }

    void set(std::string_view section, std::string_view key, std::string_view value) {
        const std::size_t at = find_key(section, key);
        if (at != lines.size()) {
            // Replaced in place; the key keeps its spelling in the file.
            lines[at] = classify(lines[at].name + "=" + std::string(value));
            return;
        }
        const std::size_t header = find_section(section);
        Line line = classify(std::string(key) + "=" + std::string(value));
        if (header == lines.size()) {
            lines.push_back(classify("[" + std::string(section) + "]"));
            lines.push_back(std::move(line));
            return;
        }
        // After the section's last key, so lines that follow it (a comment
        // heading the next section, blank lines) stay where they are.
        std::size_t insert_at = header + 1;
        for (std::size_t i = header + 1; i < section_end(header); ++i)
            if (lines[i].kind == Kind::key) insert_at = i + 1;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), std::move(line));
    }

    // ASCII when it can be, else UTF-16LE with a byte-order mark; CR LF after every line.
    std::string render() const {
        std::string text;
        std::size_t size = 0;
        for (const auto& l : lines) size += l.text.size() + 2;
        text.reserve(size);
        for (const auto& l : lines) {
            text += l.text;
            text += "\r\n";
        }
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
        return ascii ? text : codec::encode_utf16le_file(text);
    }
};

ProfileFile::ProfileFile(std::filesystem::path path, ProfileMode mode)
    : path_(std::move(path)), mode_(mode) {}

ProfileFile::~ProfileFile() {
    if (unsynced_) sync();
}

bool ProfileFile::refresh() const {
    if (mode_ == ProfileMode::in_memory) {
        if (!doc_) doc_ = std::make_unique<Document>();
        return true;
    }
    profile_os::FileStamp now;
    const bool exists = profile_os::stamp_of(path_, now);
    if (doc_ && doc_->exists == exists && (!exists || doc_->stamp == now)) return !doc_->unreadable;

    auto doc = std::make_unique<Document>();
    if (exists) {
        // The stamp is taken before the bytes are read: a change in between
        // shows as a newer stamp at the next read, which reads the file again.
        std::string bytes;
        std::string why;
        doc->exists = true;
        doc->stamp = now;
        if (read_input_file(path_, kMaxFileBytes, bytes, &why)) {
            doc->parse(codec::decode_text_file(bytes));
        } else if (profile_os::FileStamp gone; !profile_os::stamp_of(path_, gone)) {
            doc->exists = false;  // removed meanwhile: a missing file, not a failure
        } else {
            // Kept with its stamp, so that the failure is reported once, not at every read.
            doc->unreadable = true;
            if (error_.empty()) error_ = why;
        }
    }
    doc_ = std::move(doc);
    return !doc_->unreadable;
}

namespace {

// A key line's value as the profile functions give it: blanks around it
// dropped, a pair of quotes around it taken off, cut to 255 characters.
std::string value_of(const std::string& text) {
    std::string_view value = trim(std::string_view(text).substr(text.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(codec::utf8_prefix_units(value, kProfileValueMaxChars));
}

}  // namespace

std::optional<std::string> ProfileFile::read(std::string_view section, std::string_view key) const {
    refresh();
    const std::size_t at = doc_->find_key(section, key);
    if (at == doc_->lines.size()) return std::nullopt;
    return value_of(doc_->lines[at].text);
}

std::vector<ProfileFile::KeyLine> ProfileFile::key_lines() const {
    refresh();
    std::vector<KeyLine> out;
    std::size_t header = doc_->lines.size();
    for (std::size_t i = 0; i < doc_->lines.size(); ++i) {
        const Document::Line& l = doc_->lines[i];
        if (l.kind == Document::Kind::section) header = i;
        if (l.kind != Document::Kind::key || header == doc_->lines.size()) continue;
        const std::string& section = doc_->lines[header].name;
        out.push_back({i + 1, section, l.name, value_of(l.text), doc_->find_key(section, l.name) == i});
    }
    return out;
}

std::size_t ProfileFile::line_of(std::string_view section, std::string_view key) const {
    refresh();
    const std::size_t at = doc_->find_key(section, key);
    return at == doc_->lines.size() ? 0 : at + 1;
}

bool ProfileFile::write(std::string_view section, std::string_view key, std::string_view value) {
    auto refuse = [&](const std::string& why) {
        const std::string message = "cannot write " + path_text(path_) + ": " + why;
        if (error_.empty()) error_ = message;
        return false;
    };
    const auto bad_name = [](std::string_view name) {
        return name.empty() || trim(name).size() != name.size() || has_line_break_or_zero(name);
    };
    if (bad_name(section) || section.find(']') != section.npos)
        return refuse("invalid section name \"" + std::string(section) + "\"");
    if (bad_name(key) || key.find('=') != key.npos || key.starts_with('[') || key.starts_with(';'))
        return refuse("invalid key name \"" + std::string(key) + "\"");
    if (has_line_break_or_zero(value))
        return refuse("the value of \"" + std::string(key) + "\" holds a line break or a zero character");
    if (!refresh()) return false;  // never replace a file that could not be read
    if (mode_ == ProfileMode::in_memory) {
        doc_->set(section, key, codec::utf8_prefix_units(value, kProfileValueMaxChars));
        return true;
    }

    Document next = *doc_;
    next.set(section, key, codec::utf8_prefix_units(value, kProfileValueMaxChars));
    std::string why;
    if (!write_output_file(path_, next.render(), &why, OutputSync::to_system)) {
        if (error_.empty()) error_ = why;
        return false;
    }
    unsynced_ = true;
    next.exists = profile_os::stamp_of(path_, next.stamp);
    *doc_ = std::move(next);
    return true;
}

std::string ProfileFile::read_string(std::string_view section, std::string_view key,
                                     std::string_view fallback) const {
    auto value = read(section, key);
    return value ? *value : std::string(fallback);
}

std::int32_t ProfileFile::read_integer(std::string_view section, std::string_view key,
                                       std::int32_t fallback) const {
    const auto value = read(section, key);
    if (!value) return fallback;
    return codec::parse_int32(*value).value_or(fallback);
}

double ProfileFile::read_float(std::string_view section, std::string_view key, double fallback) const {
    const auto value = read(section, key);
    if (!value) return fallback;
    return codec::parse_float(*value).value_or(fallback);
}

bool ProfileFile::write_integer(std::string_view section, std::string_view key, std::int32_t value) {
    return write(section, key, std::to_string(value));
}

bool ProfileFile::write_float(std::string_view section, std::string_view key, double value) {
    return write(section, key, codec::format_general(value, 15));
}

std::vector<std::string> ProfileFile::lines() const {
    refresh();
    std::vector<std::string> out;
    out.reserve(doc_->lines.size());
    for (const auto& l : doc_->lines) out.push_back(l.text);
    return out;
}

bool ProfileFile::commit() {
    if (mode_ == ProfileMode::on_disk) return sync();
    refresh();
    std::string why;
    if (write_output_file(path_, doc_->render(), &why, OutputSync::to_disk)) return true;
    error_ = why;  // the reason the file was not written, rather than an earlier refused key
    return false;
}

bool ProfileFile::sync() {
    if (!unsynced_) return true;
    unsynced_ = false;
    std::string why;
    if (sync_output_file(path_, &why)) return true;
    if (error_.empty()) error_ = why;
    return false;
}

}  // namespace kiv::platform
