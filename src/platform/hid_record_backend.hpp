#pragma once
// A HID backend that passes every call to another one (the system's, or the
// simulated module's) and writes each call and its result to a recording
// (platform/hid_recording.hpp), so that a module's traffic can be looked at,
// and replayed at the bench, later.
//
// The calls are written by a thread of the recording's own, in batches, so
// that the exchanges do not wait for the lines to be made and written; a call
// that failed is written and flushed to the disk at once.
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid_backend.hpp"
#include "platform/hid_recording.hpp"

namespace kiv::platform {

class HidRecordBackend final : public HidBackend {
public:
    // Records the calls made to `inner` (not owned) into `out`, which it owns
    // and closes; writes the header at once. Times count from now on the clock.
    HidRecordBackend(HidBackend& inner, std::FILE* out, bool simulated);
    ~HidRecordBackend() override;
    HidRecordBackend(const HidRecordBackend&) = delete;
    HidRecordBackend& operator=(const HidRecordBackend&) = delete;

    bool enumerate(std::vector<HidInterface>& out) override;
    hid_handle open(const std::string& path) override;
    bool get_attributes(hid_handle h, std::uint16_t& vendor_id, std::uint16_t& product_id) override;
    bool set_feature(hid_handle h, const std::uint8_t* data, std::size_t len) override;
    bool get_feature(hid_handle h, std::uint8_t* data, std::size_t len) override;
    void close(hid_handle h) override;
    HidError last_error() const override { return inner_.last_error(); }
    std::string path_of(hid_handle h) const override { return inner_.path_of(h); }

    // Writes out what is buffered and closes the file; false when any write
    // failed (the disk filled up, the file went away).
    bool finish();

private:
    // Hands the call to the writer.
    void write(HidCallRecord& record);
    std::string place_of(const std::string& path);
    // The writer thread: makes and writes the lines of each batch handed over.
    void write_batches();

    HidBackend& inner_;
    std::uint64_t start_ms_;
    std::mutex lock_;  // guards everything below
    std::condition_variable wake_;
    std::vector<HidCallRecord> queue_;
    bool urgent_ = false;  // a failed call is waiting: write and flush it now
    bool finishing_ = false;
    std::map<std::string, std::string> places_;  // path -> place, from the last listings
    struct Opened {
        std::string path;
        std::string place;
    };
    std::map<hid_handle, Opened> opened_;  // the handles opened through this backend
    std::FILE* out_;
    bool write_failed_ = false;
    std::thread writer_;
};

}  // namespace kiv::platform
