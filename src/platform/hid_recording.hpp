#pragma once
// A module's traffic as a file: every call the program made to its HID backend
// (listing, opening, attributes, feature exchanges, closing), with what came
// back, one JSON object a line after a header line. docs/record-replay.md
// describes the form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid_backend.hpp"

namespace kiv::platform {

inline constexpr std::string_view kHidRecordingFormat = "kiv-hid-traffic";
inline constexpr int kHidRecordingVersion = 1;
// Recordings larger than this are refused (an update records a few megabytes).
inline constexpr std::uint64_t kMaxHidRecordingBytes = std::uint64_t{1} << 30;

enum class HidCall { enumerate, open, attributes, set_feature, get_feature, close };

// The call's name in the file ("enumerate", "open", "attributes", "set", "get", "close").
std::string_view hid_call_name(HidCall call);

// One backend call and its result.
struct HidCallRecord {
    HidCall call = HidCall::enumerate;
    std::uint64_t time_ms = 0;  // since the recording began, when the call returned
    hid_handle handle =
        kInvalidHandle;  // open: the handle given out; attributes, set, get, close: the one used
    std::string path;    // open: the path asked for; attributes, set, get: the handle's
    std::string place;   // where that path sits; empty when unknown
    bool ok = true;
    HidError error;                        // when not ok
    std::vector<HidInterface> interfaces;  // enumerate
    std::uint16_t vendor_id = 0;           // attributes
    std::uint16_t product_id = 0;          // attributes
    std::vector<std::uint8_t> sent;        // set: the report; get: the request buffer (byte 0 the report)
    std::vector<std::uint8_t> received;    // get, when ok: the module's report
};

struct HidRecording {
    int version = kHidRecordingVersion;
    bool simulated = false;  // made with the simulated module
    std::vector<HidCallRecord> calls;
};

// The header line and one line per call, each ending in "\n".
std::string hid_recording_header(bool simulated);
std::string hid_call_line(const HidCallRecord& record);

// Reads a whole recording; false and *error (naming the line) when a line is
// not valid JSON, the header is missing or of another version, or a field is
// missing, of the wrong type or out of range.
bool parse_hid_recording(std::string_view text, HidRecording& out, std::string* error);

// Bytes as lowercase hex digits, and back (false for an odd count or another character).
std::string hex_bytes(const std::uint8_t* data, std::size_t len);
bool parse_hex_bytes(std::string_view hex, std::vector<std::uint8_t>& out);

}  // namespace kiv::platform
