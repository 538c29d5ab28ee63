/*
 * Answers HID calls from a recorded list instead of a device. Calls that reach the recording are
 * packed into a HidCallRecord and handed to next(), which compares it with the record at
 * position_; where a result is due, answer() turns the outcome into a return value and a
 * thread-local error. The lock guards position_, divergence_ and paths_, which callers on
 * different threads share. Once divergence_ is filled it stays filled, so no later call moves
 * position_ again.
 */
#include "platform/hid_replay_backend.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/stop_request.hpp"

namespace kiv::platform {

namespace {

// The last failure of a call made on this thread.
thread_local HidError t_replay_error;

// Longest run of bytes quoted in a message: a 20-byte report shows 16 bytes and then "...", a
// 16-byte one shows in full without dots.
constexpr std::size_t kShownBytes = 16;

std::string describe(const HidCallRecord& c) {
    std::string text(hid_call_name(c.call));
    switch (c.call) {
        case HidCall::enumerate:
            return text;
        case HidCall::open:
            return text + " \"" + c.path + "\"";
        case HidCall::attributes:
        case HidCall::close:
            return text + " on handle " + std::to_string(c.handle);
        case HidCall::set_feature:
        case HidCall::get_feature: {
            char report[64];
            // An empty report has no byte 0 to name and prints as 0x00 with 0 bytes. The
            // parenthesis opened here is closed in the return below, after a set report has added
            // its bytes.
            std::snprintf(report, sizeof report, " report 0x%02x (%zu bytes", c.sent.empty() ? 0u : c.sent[0],
                          c.sent.size());
            text += report;
            if (c.call == HidCall::set_feature) {
                const std::size_t shown = std::min(c.sent.size(), kShownBytes);
                text += ": " + hex_bytes(c.sent.data(), shown) + (shown < c.sent.size() ? "..." : "");
            }
            return text + ") on handle " + std::to_string(c.handle);
        }
    }
    return text;
}

// Where two set reports first differ, for the message.
std::string first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // Only the common length is compared. Reports that differ just in length give an empty string,
    // and the byte counts from describe() show the difference.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "; first different byte at offset %zu: 0x%02x, recorded 0x%02x",
                          i, a[i], b[i]);
            return text;
        }
    return {};
}

// Matches on what the program passed in, not on the recorded outcome, so a call that failed in the
// recording still matches and fails again in the replay.
bool same_call(const HidCallRecord& asked, const HidCallRecord& rec) {
    if (asked.call != rec.call) return false;
    switch (asked.call) {
        case HidCall::enumerate:
            return true;
        case HidCall::open:
            return asked.path == rec.path;
        case HidCall::attributes:
        case HidCall::close:
            return asked.handle == rec.handle;
        case HidCall::set_feature:
            return asked.handle == rec.handle && asked.sent == rec.sent;
        // A zero-length request does not match, even against a zero-length record, because byte 0
        // has to exist to be compared.
        case HidCall::get_feature:
            // Only the report asked for and the length count: the rest of a request buffer is no message.
            return asked.handle == rec.handle && asked.sent.size() == rec.sent.size() &&
                   !asked.sent.empty() && asked.sent[0] == rec.sent[0];
    }
    return false;
}

bool fail_with(const HidError& error) {
    t_replay_error = error;
    return false;
}

HidError diverged_error() { return {EPROTO, "The program's call differs from the recording\r\n", false}; }

}  // namespace

// Recorded times count from the moment of construction: next() adds start_ms_ to them to get a
// time on the clock.
HidReplayBackend::HidReplayBackend(HidRecording recording, VirtualClock& clock)
    : recording_(std::move(recording)), clock_(clock), start_ms_(clock.now_ms()) {}

// A non-null result means the call matched, not that it succeeded, so callers go through answer()
// before using it. It points into recording_, which is not changed after construction, so it can
// be read once the lock is released.
const HidCallRecord* HidReplayBackend::next(const HidCallRecord& asked) {
    std::lock_guard lock(lock_);
    // The first difference is the one worth reporting; returning here keeps later calls from
    // overwriting its message.
    if (!divergence_.empty()) return nullptr;
    const std::size_t number = position_ + 1;
    if (position_ >= recording_.calls.size()) {
        divergence_ = "the replay differs from the recording at call " + std::to_string(number) +
                      ": the program made " + describe(asked) + ", but the recording ends after call " +
                      std::to_string(recording_.calls.size());
    } else {
        const HidCallRecord& rec = recording_.calls[position_];
        if (!same_call(asked, rec)) {
            std::string diff;
            if (asked.call == HidCall::set_feature && rec.call == HidCall::set_feature)
                diff = first_difference(asked.sent, rec.sent);
            // Line numbers count the header line.
            divergence_ = "the replay differs from the recording at call " + std::to_string(number) +
                          " (line " + std::to_string(number + 1) + "): the program made " + describe(asked) +
                          ", the recording has " + describe(rec) + diff;
        }
    }
    if (!divergence_.empty()) {
        // Nothing more goes to the "module": the command ends as a failure.
        current_stop_request().request();
        current_stop_request().request();
        return nullptr;
    }
    // Only a match consumes a record, so position_ is also the number of calls answered.
    const HidCallRecord& rec = recording_.calls[position_++];
    const std::uint64_t due = start_ms_ + rec.time_ms;
    const std::uint64_t now = clock_.now_ms();
    // The clock moves forward only. With a start of 1000 and a recorded time of 250 the answer is
    // due at 1250: a clock at 1100 is advanced by 150, one at 1300 is left alone.
    if (due > now) clock_.advance(due - now);
    if (rec.call == HidCall::open && rec.ok) paths_[rec.handle] = rec.path;
    if (rec.call == HidCall::close) paths_.erase(rec.handle);
    return &rec;
}

// Null stands for a divergence and gets the EPROTO error; a record that is not ok hands on the
// error it was recorded with.
bool HidReplayBackend::answer(const HidCallRecord* rec) {
    if (!rec) return fail_with(diverged_error());
    if (!rec->ok) return fail_with(rec->error);
    return true;
}

bool HidReplayBackend::enumerate(std::vector<HidInterface>& out) {
    out.clear();
    HidCallRecord asked;
    asked.call = HidCall::enumerate;
    const HidCallRecord* rec = next(asked);
    if (rec && rec->ok) out = rec->interfaces;
    return answer(rec);
}

hid_handle HidReplayBackend::open(const std::string& path) {
    HidCallRecord asked;
    asked.call = HidCall::open;
    asked.path = path;
    const HidCallRecord* rec = next(asked);
    return answer(rec) ? rec->handle : kInvalidHandle;
}

bool HidReplayBackend::get_attributes(hid_handle h, std::uint16_t& vendor_id, std::uint16_t& product_id) {
    HidCallRecord asked;
    asked.call = HidCall::attributes;
    asked.handle = h;
    const HidCallRecord* rec = next(asked);
    // On failure both identifiers keep the values the caller had in them.
    if (!answer(rec)) return false;
    vendor_id = rec->vendor_id;
    product_id = rec->product_id;
    return true;
}

bool HidReplayBackend::set_feature(hid_handle h, const std::uint8_t* data, std::size_t len) {
    // Refused before next() is asked, so no record is used up and no divergence is noted.
    if (!data) return fail_with({EINVAL, "Invalid argument\r\n", false});
    HidCallRecord asked;
    asked.call = HidCall::set_feature;
    asked.handle = h;
    asked.sent.assign(data, data + len);
    return answer(next(asked));
}

bool HidReplayBackend::get_feature(hid_handle h, std::uint8_t* data, std::size_t len) {
    if (!data) return fail_with({EINVAL, "Invalid argument\r\n", false});
    HidCallRecord asked;
    asked.call = HidCall::get_feature;
    asked.handle = h;
    // The buffer is input before it is output: all `len` bytes are read here, and byte 0 must
    // already hold the report identifier.
    asked.sent.assign(data, data + len);
    const HidCallRecord* rec = next(asked);
    if (!answer(rec)) return false;
    // The reader made sure the answer is as long as the request, and next() that the request is `len` long.
    std::copy(rec->received.begin(), rec->received.end(), data);
    return true;
}

void HidReplayBackend::close(hid_handle h) {
    HidCallRecord asked;
    asked.call = HidCall::close;
    asked.handle = h;
    // There is no result to return, so a mismatch shows only through divergence() and the failure
    // of the calls that follow.
    next(asked);
}

// A successful call does not clear the error, so the value is meaningful only right after a
// failure on the same thread.
HidError HidReplayBackend::last_error() const { return t_replay_error; }

std::string HidReplayBackend::path_of(hid_handle h) const {
    std::lock_guard lock(lock_);
    const auto it = paths_.find(h);
    return it == paths_.end() ? std::string() : it->second;
}

std::string HidReplayBackend::divergence() const {
    std::lock_guard lock(lock_);
    return divergence_;
}

std::string HidReplayBackend::verdict() const {
    std::lock_guard lock(lock_);
    if (!divergence_.empty() || position_ == recording_.calls.size()) return divergence_;
    // Here position_ is below the number of calls, so indexing the next record is within range.
    return "the replay differs from the recording: the program ended after call " +
           std::to_string(position_) + ", but the recording holds " +
           std::to_string(recording_.calls.size()) +
           " calls (next: " + describe(recording_.calls[position_]) + ")";
}

std::size_t HidReplayBackend::calls_used() const {
    std::lock_guard lock(lock_);
    return position_;
}

}  // namespace kiv::platform
