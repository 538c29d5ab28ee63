// Recordings of a module's traffic (kivtool --replay). What parses must write
// out and read back to the same lines, and replay call for call without a
// difference: a recording that does not survive that would not replay as it was made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/hid_recording.hpp"
#include "platform/hid_replay_backend.hpp"
#include "platform/stop_request.hpp"

namespace {

using namespace kiv::platform;

std::string lines_of(const HidRecording& r) {
    std::string text = hid_recording_header(r.simulated);
    for (const auto& c : r.calls) text += hid_call_line(c);
    return text;
}

void replay_all(const HidRecording& r) {
    VirtualClock clock;
    HidReplayBackend replay(r, clock);
    for (const auto& c : r.calls) {
        std::vector<HidInterface> listed;
        std::vector<std::uint8_t> buffer = c.sent;
        std::uint16_t vid = 0, pid = 0;
        switch (c.call) {
            case HidCall::enumerate:
                replay.enumerate(listed);
                break;
            case HidCall::open:
                replay.open(c.path);
                break;
            case HidCall::attributes:
                replay.get_attributes(c.handle, vid, pid);
                break;
            case HidCall::set_feature:
                replay.set_feature(c.handle, buffer.data(), buffer.size());
                break;
            case HidCall::get_feature:
                if (replay.get_feature(c.handle, buffer.data(), buffer.size()) && buffer != c.received)
                    std::abort();
                break;
            case HidCall::close:
                replay.close(c.handle);
                break;
        }
    }
    if (!replay.verdict().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    HidRecording recording;
    std::string error;
    if (!parse_hid_recording(text, recording, &error)) return 0;
    const std::string written = lines_of(recording);
    HidRecording again;
    if (!parse_hid_recording(written, again, &error) || lines_of(again) != written) std::abort();
    replay_all(recording);
    clear_stop();
    return 0;
}
