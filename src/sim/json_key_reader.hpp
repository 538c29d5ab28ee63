/*
 * Reads optional settings from one JSON object into variables the caller has already set to
 * defaults. The readers return true for an absent key and leave the variable alone; a wrong type
 * or value returns false with a message. Callers should check the object and its key names first,
 * then stop at the first false, since a later failure overwrites the message.
 */
#pragma once
// Reading scenario and state files: one JSON object at a time, its keys
// checked against a list and its values read with their types; the first
// fault ends the walk with a message naming the key.
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

namespace kiv::sim {

// Keeps a reference to the JSON value, not a copy, so that value must outlive the reader; the
// error pointer may be null.
class JsonKeyReader {
public:
    JsonKeyReader(const nlohmann::json& j, std::string where, std::string* error)
        : j_(j), where_(std::move(where)), error_(error) {}

    bool is_object() {
        if (j_.is_object()) return true;
        return fail(where_ + ": expected an object");
    }
    // Catches misspelled keys, which the typed readers would silently treat as absent.
    bool only(std::initializer_list<const char*> keys) {
        if (!is_object()) return false;
        for (auto it = j_.begin(); it != j_.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == k;
            if (!known) return fail(where_ + ": unknown key \"" + it.key() + "\"");
        }
        return true;
    }
    bool has(const char* key) const { return j_.contains(key); }
    // Throws when the key is absent, so ask has() first.
    const nlohmann::json& at(const char* key) const { return j_.at(key); }
    std::string path(const char* key) const { return where_ + "." + key; }

    // Unsigned numbers: a JSON number, or a string in decimal or "0x" hex.
    template <typename T>
    bool number(const char* key, T& out) {
        if (!has(key)) return true;
        const nlohmann::json& v = j_.at(key);
        std::uint64_t value = 0;
        // Negative and fractional numbers are not of the unsigned type and end in the error branch
        // below.
        if (v.is_number_unsigned()) {
            value = v.get<std::uint64_t>();
        } else if (v.is_string()) {
            const std::string s = v.get<std::string>();
            // A bare "0x" is too short to count as hex; it is parsed as decimal, stops at the x
            // and is refused.
            const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
            const char* first = s.data() + (hex ? 2 : 0);
            const char* last = s.data() + s.size();
            auto [end, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
            // Requiring the parse to reach the end refuses trailing text such as "12ab"; a value
            // beyond 64 bits fails here too.
            if (s.empty() || ec != std::errc() || end != last)
                return fail(path(key) + ": \"" + s + "\" is not a number");
        } else {
            return fail(path(key) + ": expected an unsigned number or a \"0x\" hex string");
        }
        // Checked before narrowing, so 300 for an 8-bit target is refused instead of becoming 44.
        if (value > std::numeric_limits<T>::max())
            return fail(path(key) + ": " + std::to_string(value) + " is out of range (at most " +
                        std::to_string(std::numeric_limits<T>::max()) + ")");
        out = static_cast<T>(value);
        return true;
    }
    bool boolean(const char* key, bool& out) {
        if (!has(key)) return true;
        if (!j_.at(key).is_boolean()) return fail(path(key) + ": expected true or false");
        out = j_.at(key).get<bool>();
        return true;
    }
    bool string(const char* key, std::string& out) {
        if (!has(key)) return true;
        if (!j_.at(key).is_string()) return fail(path(key) + ": expected a string");
        out = j_.at(key).get<std::string>();
        return true;
    }
    // Returns false so that callers can report and leave in one statement.
    bool fail(const std::string& text) {
        if (error_) *error_ = text;
        return false;
    }
    std::string* error() const { return error_; }
    const nlohmann::json& object() const { return j_; }
    const std::string& where() const { return where_; }

private:
    const nlohmann::json& j_;
    std::string where_;
    std::string* error_;
};

}  // namespace kiv::sim
