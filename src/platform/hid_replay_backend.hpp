#pragma once
// A HID backend that answers from a recording (platform/hid_recording.hpp):
// each call the program makes takes the next recorded call, and gets what
// that one got. The program must make the calls the recording holds, in the
// same order: the first one that differs (another call, another path or
// handle, another report, other bytes sent) fails, and so does every call
// after it, and the stop request in force is raised to abort, so that the
// command ends; divergence() then says what differed and where.
//
// Time: before it answers, the clock is moved on to the recorded time of the
// call where it is behind (the recorded times say how long the module took
// and how long the program waited); the replay never sleeps for real.
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "platform/hid_recording.hpp"

namespace kiv::platform {

class HidReplayBackend final : public HidBackend {
public:
    // `clock` (not owned) is the virtual clock the program runs on meanwhile.
    HidReplayBackend(HidRecording recording, VirtualClock& clock);

    bool enumerate(std::vector<HidInterface>& out) override;
    hid_handle open(const std::string& path) override;
    bool get_attributes(hid_handle h, std::uint16_t& vendor_id, std::uint16_t& product_id) override;
    bool set_feature(hid_handle h, const std::uint8_t* data, std::size_t len) override;
    bool get_feature(hid_handle h, std::uint8_t* data, std::size_t len) override;
    void close(hid_handle h) override;
    HidError last_error() const override;
    std::string path_of(hid_handle h) const override;

    // Empty while every call matched the recording; else what differed.
    std::string divergence() const;
    // After the program's work: also says so when recorded calls were left
    // over (the program did less than the recording holds). Empty when the
    // replay went exactly as the recording.
    std::string verdict() const;
    // How many recorded calls were answered.
    std::size_t calls_used() const;

private:
    // The next recorded call when it matches `asked` (as the program made it),
    // moving the clock on; null (and the divergence noted) when it does not.
    const HidCallRecord* next(const HidCallRecord& asked);
    bool answer(const HidCallRecord* rec);

    HidRecording recording_;
    VirtualClock& clock_;
    std::uint64_t start_ms_;
    mutable std::mutex lock_;
    std::size_t position_ = 0;
    std::string divergence_;
    std::map<hid_handle, std::string> paths_;
};

}  // namespace kiv::platform
