/*
 * Turns HID call records into lines of JSON and back. Writing appends text directly, while reading
 * parses each line with nlohmann and takes the fields through one checking reader. The header must
 * come first and match in format and version; each later line that is not blank becomes a record
 * whose required fields depend on the call and on whether it succeeded. The field names are
 * spelled out on both sides, so a change to one needs the same change to the other. Reading stops
 * at the first bad line and reports its number and the reason.
 */
#include "platform/hid_recording.hpp"

#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>

namespace kiv::platform {

namespace {

using nlohmann::json;

// The calls the reader knows: one left out here would be refused as unknown even though
// hid_call_name() has a name for it.
constexpr HidCall kCalls[] = {HidCall::enumerate,   HidCall::open,        HidCall::attributes,
                              HidCall::set_feature, HidCall::get_feature, HidCall::close};

// A field of a call's line; fails with the field's name.
class LineReader {
public:
    // Keeps a reference and a pointer, so the JSON value and the reason string must outlive the
    // reader.
    LineReader(const json& j, std::string* why) : j_(j), why_(why) {}

    // Keeps the first reason given and returns false, so that a check can end in `return
    // fail(...)`. A null `why` drops the text.
    bool fail(const std::string& text) {
        if (why_ && why_->empty()) *why_ = text;
        return false;
    }
    bool has(const char* key) const { return j_.contains(key); }
    template <typename T>
    bool integer(const char* key, T& out, bool required = true) {
        // An optional field that is absent succeeds and leaves `out` as it was; one that is
        // present is checked like a required one.
        if (!j_.contains(key)) return !required || fail(std::string("\"") + key + "\" missing");
        const json& v = j_.at(key);
        // True for signed and unsigned integers alike; a number written as 1.0 is a float and is
        // refused.
        if (!v.is_number_integer()) return fail(std::string("\"") + key + "\" is not an integer");
        if constexpr (std::is_signed_v<T>) {
            // Values above the signed range must be caught before the conversion:
            // 18446744073709551615 would turn into -1, which is kInvalidHandle, and pass the range
            // check below.
            if (v.is_number_unsigned() &&
                v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return fail(std::string("\"") + key + "\" is out of range");
            const auto n = v.get<std::int64_t>();
            if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
                return fail(std::string("\"") + key + "\" is out of range");
            out = static_cast<T>(n);
        } else {
            // A negative number would wrap when read as unsigned: -1 would become the largest
            // 64-bit value, which a field such as "t" would accept.
            if (!v.is_number_unsigned() && v.get<std::int64_t>() < 0)
                return fail(std::string("\"") + key + "\" is out of range");
            const auto n = v.get<std::uint64_t>();
            // Refuses what the narrower type cannot hold, such as 65536 for a 16-bit vendor
            // identifier.
            if (n > std::numeric_limits<T>::max())
                return fail(std::string("\"") + key + "\" is out of range");
            out = static_cast<T>(n);
        }
        return true;
    }
    bool text(const char* key, std::string& out, bool required = true) {
        if (!j_.contains(key)) return !required || fail(std::string("\"") + key + "\" missing");
        if (!j_.at(key).is_string()) return fail(std::string("\"") + key + "\" is not a string");
        out = j_.at(key).get<std::string>();
        return true;
    }
    bool boolean(const char* key, bool& out) {
        if (!j_.contains(key)) return fail(std::string("\"") + key + "\" missing");
        if (!j_.at(key).is_boolean()) return fail(std::string("\"") + key + "\" is not true or false");
        out = j_.at(key).get<bool>();
        return true;
    }
    bool bytes(const char* key, std::vector<std::uint8_t>& out) {
        std::string hex;
        if (!text(key, hex)) return false;
        if (!parse_hex_bytes(hex, out)) return fail(std::string("\"") + key + "\" is not hex bytes");
        return true;
    }

private:
    const json& j_;
    std::string* why_;
};

bool read_error(const json& j, HidError& error, std::string* why) {
    if (!j.contains("error") || !j.at("error").is_object()) {
        // Set directly, because the reader is only made once there is an object to read.
        if (why) *why = "\"error\" missing for a call that failed";
        return false;
    }
    LineReader r(j.at("error"), why);
    return r.integer("code", error.code) && r.text("text", error.text) &&
           r.boolean("not_connected", error.not_connected);
}

bool read_interfaces(const json& j, std::vector<HidInterface>& out, std::string* why) {
    if (!j.contains("interfaces") || !j.at("interfaces").is_array()) {
        if (why) *why = "\"interfaces\" is not an array";
        return false;
    }
    for (const json& e : j.at("interfaces")) {
        if (!e.is_object()) {
            if (why) *why = "an interface is not an object";
            return false;
        }
        LineReader r(e, why);
        HidInterface itf;
        // Only the place may be absent; it then stays empty, which means unknown.
        if (!r.text("path", itf.path) || !r.text("place", itf.place, false) ||
            !r.integer("vendor", itf.vendor_id) || !r.integer("product", itf.product_id) ||
            !r.integer("flags", itf.flags))
            return false;
        out.push_back(std::move(itf));
    }
    return true;
}

// The order matters: the name settles which fields to expect, and `ok` settles whether an error or
// a result must be there.
bool read_call(const json& j, HidCallRecord& rec, std::string* why) {
    if (!j.is_object()) {
        if (why) *why = "not a JSON object";
        return false;
    }
    LineReader r(j, why);
    std::string name;
    if (!r.text("call", name)) return false;
    bool known = false;
    // The names are taken from the function the writer uses, so the two cannot differ.
    for (HidCall c : kCalls)
        if (hid_call_name(c) == name) {
            rec.call = c;
            known = true;
        }
    if (!known) return r.fail("unknown call \"" + name + "\"");
    if (!r.integer("t", rec.time_ms)) return false;
    // A close line carries no "ok"; the record keeps its default of true, so no error is asked for
    // on the next line either.
    if (rec.call != HidCall::close && !r.boolean("ok", rec.ok)) return false;
    if (!rec.ok && !read_error(j, rec.error, why)) return false;
    switch (rec.call) {
        case HidCall::enumerate:
            // A failed listing has no "interfaces" field, and its error has already been read.
            return !rec.ok || read_interfaces(j, rec.interfaces, why);
        case HidCall::open:
            // A failed open gave out no handle, so none is required and the record keeps
            // kInvalidHandle.
            return r.text("path", rec.path) && r.text("place", rec.place, false) &&
                   (!rec.ok || r.integer("handle", rec.handle));
        case HidCall::attributes:
            return r.integer("handle", rec.handle) && r.text("path", rec.path, false) &&
                   r.text("place", rec.place, false) &&
                   (!rec.ok || (r.integer("vendor", rec.vendor_id) && r.integer("product", rec.product_id)));
        case HidCall::set_feature:
        case HidCall::get_feature:
            if (!r.integer("handle", rec.handle) || !r.text("path", rec.path, false) ||
                !r.text("place", rec.place, false) || !r.bytes("sent", rec.sent))
                return false;
            // Byte 0 names the report, so an empty buffer cannot describe an exchange. The check
            // is needed here because "" is valid hex for no bytes.
            if (rec.sent.empty()) return r.fail("\"sent\" holds no bytes");
            if (rec.call == HidCall::get_feature && rec.ok) {
                if (!r.bytes("received", rec.received)) return false;
                // Both fields are copies of one buffer, taken before and after the call, so their
                // lengths must agree.
                if (rec.received.size() != rec.sent.size())
                    return r.fail("\"received\" is not as long as \"sent\"");
            }
            return true;
        case HidCall::close:
            return r.integer("handle", rec.handle);
    }
    return false;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Below any digit value, so a caller can tell a bad character from '0' by its sign.
    return -1;
}

}  // namespace

std::string_view hid_call_name(HidCall call) {
    switch (call) {
        case HidCall::enumerate:
            return "enumerate";
        case HidCall::open:
            return "open";
        case HidCall::attributes:
            return "attributes";
        case HidCall::set_feature:
            return "set";
        case HidCall::get_feature:
            return "get";
        case HidCall::close:
            return "close";
    }
    return "?";
}

std::string hex_bytes(const std::uint8_t* data, std::size_t len) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Sized for two digits a byte and then filled by index: the bytes 0x0A and 0xFF give "0aff".
    std::string out(2 * len, '0');
    for (std::size_t i = 0; i < len; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
    return out;
}

// `out` is cleared first, and after a bad character it holds the bytes before it, so it is to be
// used only on success.
bool parse_hex_bytes(std::string_view hex, std::vector<std::uint8_t>& out) {
    out.clear();
    if (hex.size() % 2 != 0) return false;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_digit(hex[i]);
        const int low = hex_digit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        // The first digit is the high half: "3f" gives 3 << 4 | 15, which is 63.
        out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return true;
}

std::string hid_recording_header(bool simulated) {
    json j;
    j["format"] = kHidRecordingFormat;
    j["version"] = kHidRecordingVersion;
    j["simulated"] = simulated;
    return j.dump() + "\n";
}

namespace {

// Whether `text` is valid UTF-8 (JSON text must be).
bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The top bits of the first byte give the length of the sequence: 0xE2 >> 4 is 0xE, so
        // three bytes. A stray continuation byte such as 0x80 matches no pattern and gives 0.
        const std::size_t n = c < 0x80           ? 1
                              : (c >> 5) == 0x6  ? 2
                              : (c >> 4) == 0xE  ? 3
                              : (c >> 3) == 0x1E ? 4
                                                 : 0;
        // A sequence cut off by the end of the text is refused here, which also keeps the loop
        // below within bounds.
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// `text` as a JSON string, as nlohmann writes it. Texts from the system are
// not always UTF-8 (a Windows message in a code page): their bad bytes are
// replaced, not refused.
void append_string(std::string& out, std::string_view text) {
    if (!valid_utf8(text)) {
        // The replacing handler is needed because dump() throws on bad UTF-8 by default. Its
        // result already has the quotes, hence the early return.
        out += json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
        return;
    }
    out += '"';
    for (const char ch : text) {
        // Plain char may be signed; without the cast, the bytes of multi-byte characters would
        // count as below 0x20 and be escaped.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// Starts with a comma, so it cannot write the first field of an object; those are written out by
// hand. The key is not escaped and must be plain text.
void append_field(std::string& out, const char* key) {
    out += ",\"";
    out += key;
    out += "\":";
}

void append_hex(std::string& out, const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const std::size_t at = out.size();
    // Room for two quotes and two digits a byte, so two bytes take six characters. The pointer is
    // taken after the resize, which may move the buffer.
    out.resize(at + 2 + 2 * bytes.size());
    char* p = out.data() + at;
    *p++ = '"';
    for (const std::uint8_t b : bytes) {
        *p++ = kDigits[b >> 4];
        *p++ = kDigits[b & 0x0F];
    }
    *p = '"';
}

}  // namespace

// Written by hand rather than through a JSON object: an update writes a
// line for every report, and the recording must not slow it down.
std::string hid_call_line(const HidCallRecord& rec) {
    std::string out;
    // An estimate that spares most regrowth; long paths or listings simply make the string grow.
    out.reserve(96 + 2 * (rec.sent.size() + rec.received.size()));
    out += "{\"t\":";
    out += std::to_string(rec.time_ms);
    append_field(out, "call");
    out += '"';
    out += hid_call_name(rec.call);
    out += '"';
    if (rec.call != HidCall::enumerate) {
        // A failed open has no handle to write, and the reader asks for none.
        if (rec.call != HidCall::open || rec.ok) {
            append_field(out, "handle");
            out += std::to_string(rec.handle);
        }
        if (rec.call != HidCall::close) {
            append_field(out, "path");
            append_string(out, rec.path);
            append_field(out, "place");
            append_string(out, rec.place);
        }
    }
    if (rec.call == HidCall::set_feature || rec.call == HidCall::get_feature) {
        // Repeats the first sent byte in decimal: a report that starts with 05 gets "report":5.
        // The reader does not look at this field. The test keeps sent[0] from being read when the
        // buffer is empty.
        if (!rec.sent.empty()) {
            append_field(out, "report");
            out += std::to_string(rec.sent[0]);
        }
        append_field(out, "sent");
        append_hex(out, rec.sent);
        // The buffer is written as an answer only after success, matching what the reader
        // requires.
        if (rec.call == HidCall::get_feature && rec.ok) {
            append_field(out, "received");
            append_hex(out, rec.received);
        }
    }
    if (rec.call == HidCall::enumerate && rec.ok) {
        append_field(out, "interfaces");
        out += '[';
        for (std::size_t i = 0; i < rec.interfaces.size(); ++i) {
            const HidInterface& itf = rec.interfaces[i];
            // The comma goes before each element but the first, so an empty listing becomes [].
            out += i ? ",{\"path\":" : "{\"path\":";
            append_string(out, itf.path);
            append_field(out, "place");
            append_string(out, itf.place);
            append_field(out, "vendor");
            out += std::to_string(itf.vendor_id);
            append_field(out, "product");
            out += std::to_string(itf.product_id);
            append_field(out, "flags");
            out += std::to_string(itf.flags);
            out += '}';
        }
        out += ']';
    }
    if (rec.call == HidCall::attributes && rec.ok) {
        append_field(out, "vendor");
        out += std::to_string(rec.vendor_id);
        append_field(out, "product");
        out += std::to_string(rec.product_id);
    }
    // A close line ends after its handle, having neither "ok" nor an error.
    if (rec.call != HidCall::close) {
        append_field(out, "ok");
        out += rec.ok ? "true" : "false";
        if (!rec.ok) {
            append_field(out, "error");
            out += "{\"code\":";
            out += std::to_string(rec.error.code);
            append_field(out, "not_connected");
            out += rec.error.not_connected ? "true" : "false";
            append_field(out, "text");
            // System texts may end in "\r\n"; escaping turns that into visible characters, so the
            // record still takes one line.
            append_string(out, rec.error.text);
            out += '}';
        }
    }
    // The line break is what separates records for the reader, so there must be just this one in
    // each.
    out += "}\n";
    return out;
}

bool parse_hid_recording(std::string_view text, HidRecording& out, std::string* error) {
    // Reset at the start; after a failure it holds the header values and calls read before the bad
    // line.
    out = {};
    std::size_t line_number = 0;
    std::size_t start = 0;
    bool header = false;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line counts even when no line break follows it, after which `start` passes the
        // end and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank lines are skipped, so the number in a message matches the line in
        // the file.
        ++line_number;
        // Accepts files whose lines end in "\r\n".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const auto fail = [&](const std::string& why) {
            if (error) *error = "line " + std::to_string(line_number) + ": " + why;
            return false;
        };
        // Without exceptions, bad text comes back as a discarded value, which is tested on the
        // next line.
        json j = json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (j.is_discarded()) return fail("not valid JSON");
        std::string why;
        try {
            if (!header) {
                // A first line that is JSON but no object, such as [1], is read as an empty object
                // and so gets the message about the format below.
                const json header_line = j.is_object() ? j : json::object();
                LineReader r(header_line, &why);
                std::string format;
                // The reader's own reason is passed over here: a missing, mistyped or different
                // format all mean that this is no recording.
                if (!r.text("format", format) || format != kHidRecordingFormat)
                    return fail("not a recording of HID traffic (the first line names no \"format\": \"" +
                                std::string(kHidRecordingFormat) + "\")");
                if (!r.integer("version", out.version)) return fail(why);
                if (out.version != kHidRecordingVersion)
                    return fail("recording version " + std::to_string(out.version) +
                                "; this program reads version " + std::to_string(kHidRecordingVersion));
                // The field may be left out, and the recording then counts as not simulated;
                // boolean() alone would demand it.
                if (j.contains("simulated") && !r.boolean("simulated", out.simulated)) return fail(why);
                header = true;
                continue;
            }
            HidCallRecord rec;
            if (!read_call(j, rec, &why)) return fail(why);
            out.calls.push_back(std::move(rec));
        } catch (const json::exception& e) {
            return fail(std::string("cannot read the line: ") + e.what());
        }
    }
    // Reached when the text is empty or holds only blank lines.
    if (!header) {
        if (error) *error = "empty: no header line";
        return false;
    }
    return true;
}

}  // namespace kiv::platform
