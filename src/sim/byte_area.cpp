/*
 * Turns a byte area into a JSON list of hex blocks and back, leaving out stretches of 0xFF. The
 * encoder walks the area in steps of 256 bytes and joins neighbouring steps that hold data. The
 * decoder erases the whole area, then copies the blocks over it in order, so whatever the JSON
 * does not mention reads as 0xFF. It stops at the first problem with a message that names the JSON
 * path. The caller sizes the area, and decoding never changes that size.
 */
#include "sim/byte_area.hpp"

#include <algorithm>

#include "codec/bytes.hpp"

namespace kiv::sim {

namespace {

constexpr std::size_t kBlock = 256;  // erased stretches shorter than this stay inside a block

// Returns -1 for a character that is no hex digit. Both cases are accepted, though to_hex writes
// lower case.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Looks at the half-open range from `from` up to but not including `to`.
bool erased(const std::vector<std::uint8_t>& area, std::size_t from, std::size_t to) {
    return std::all_of(area.begin() + from, area.begin() + to, [](std::uint8_t b) { return b == 0xFF; });
}

void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

std::string to_hex(const std::uint8_t* data, std::size_t len) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (std::size_t i = 0; i < len; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Use `out` only after a true result: an odd length leaves its old content, a bad digit the bytes
// decoded before it. Empty text gives true and an empty vector.
bool from_hex(const std::string& text, std::vector<std::uint8_t>& out) {
    if (text.size() % 2 != 0) return false;
    out.clear();
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hex_value(text[i]);
        const int lo = hex_value(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // The shift binds tighter than the |, so "a5" gives 10 << 4 | 5 = 0xA5.
        out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return true;
}

nlohmann::ordered_json encode_area(const std::vector<std::uint8_t>& area) {
    auto blocks = nlohmann::ordered_json::array();
    std::size_t at = 0;
    while (at < area.size()) {
        // The last step is shorter when the size is no multiple of kBlock.
        const std::size_t end = std::min(at + kBlock, area.size());
        if (erased(area, at, end)) {
            at = end;
            continue;
        }
        // Extend over the following blocks that hold data.
        std::size_t stop = end;
        // With data only at bytes 10 and 300 of a 1024-byte area, steps 0 and 256 join into one
        // block of 512 bytes at offset 0, and the rest is left out.
        while (stop < area.size()) {
            const std::size_t next = std::min(stop + kBlock, area.size());
            if (erased(area, stop, next)) break;
            stop = next;
        }
        nlohmann::ordered_json b;
        b["offset"] = at;
        b["hex"] = to_hex(area.data() + at, stop - at);
        blocks.push_back(std::move(b));
        at = stop;
    }
    nlohmann::ordered_json j;
    j["blocks"] = std::move(blocks);
    return j;
}

bool decode_area(const nlohmann::json& j, std::vector<std::uint8_t>& area, const std::string& where,
                 std::string* error) {
    // This comes before the checks, so a failed decode has already lost the old content, and
    // blocks ahead of the bad one stay copied.
    std::fill(area.begin(), area.end(), std::uint8_t{0xFF});
    if (!j.is_object()) {
        set_error(error, where + ": expected an object with \"blocks\"");
        return false;
    }
    // A missing "blocks" key means a fully erased area, so without this loop a misspelled key
    // would pass as one.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() != "blocks") {
            set_error(error, where + ": unknown key \"" + it.key() + "\"");
            return false;
        }
    }
    auto blocks = j.find("blocks");
    if (blocks == j.end()) return true;
    if (!blocks->is_array()) {
        set_error(error, where + ".blocks: expected an array");
        return false;
    }
    for (std::size_t i = 0; i < blocks->size(); ++i) {
        const auto& b = (*blocks)[i];
        const std::string at = where + ".blocks[" + std::to_string(i) + "]";
        if (!b.is_object()) {
            set_error(error, at + ": expected an object with \"offset\" and \"hex\"");
            return false;
        }
        for (auto it = b.begin(); it != b.end(); ++it) {
            if (it.key() != "offset" && it.key() != "hex") {
                set_error(error, at + ": unknown key \"" + it.key() + "\"");
                return false;
            }
        }
        auto off = b.find("offset");
        auto hex = b.find("hex");
        if (off == b.end() || !off->is_number_unsigned()) {
            set_error(error, at + ".offset: expected an unsigned number");
            return false;
        }
        if (hex == b.end() || !hex->is_string()) {
            set_error(error, at + ".hex: expected a string of hex digits");
            return false;
        }
        std::vector<std::uint8_t> bytes;
        if (!from_hex(hex->get<std::string>(), bytes)) {
            set_error(error, at + ".hex: expected an even number of hex digits");
            return false;
        }
        const auto offset = off->get<std::uint64_t>();
        // The offset is checked as a 64-bit number before it becomes a signed iterator distance.
        // Overlapping blocks are accepted, and the later one wins.
        if (!codec::fits(area.size(), offset, bytes.size())) {
            set_error(error, at + ": block runs past the end of the area (" + std::to_string(area.size()) +
                                 " bytes)");
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), area.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    return true;
}

}  // namespace kiv::sim
