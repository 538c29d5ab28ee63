#include "platform/hid_record_backend.hpp"

#include "platform/clock.hpp"

namespace kiv::platform {

HidRecordBackend::HidRecordBackend(HidBackend& inner, std::FILE* out, bool simulated)
    : inner_(inner), out_(out), start_ms_(clock().now_ms()) {
    const std::string header = hid_recording_header(simulated);
    if (std::fwrite(header.data(), 1, header.size(), out_) != header.size()) write_failed_ = true;
}

HidRecordBackend::~HidRecordBackend() { finish(); }

bool HidRecordBackend::finish() {
    std::lock_guard lock(lock_);
    if (out_) {
        if (std::fflush(out_) != 0 || std::ferror(out_)) write_failed_ = true;
        if (std::fclose(out_) != 0) write_failed_ = true;
        out_ = nullptr;
    }
    return !write_failed_;
}

std::string HidRecordBackend::place_of(const std::string& path) {
    const auto it = places_.find(path);
    return it == places_.end() ? std::string() : it->second;
}

void HidRecordBackend::write(HidCallRecord& record) {
    record.time_ms = clock().now_ms() - start_ms_;
    std::lock_guard lock(lock_);
    if (record.call == HidCall::enumerate)
        for (const auto& itf : record.interfaces) places_[itf.path] = itf.place;
    if (record.call != HidCall::enumerate && record.call != HidCall::close)
        record.place = place_of(record.path);
    if (!out_) return;
    const std::string line = hid_call_line(record);
    if (std::fwrite(line.data(), 1, line.size(), out_) != line.size()) write_failed_ = true;
    // What led up to a failure is on disk even if the program goes down next.
    if (!record.ok && std::fflush(out_) != 0) write_failed_ = true;
}

bool HidRecordBackend::enumerate(std::vector<HidInterface>& out) {
    HidCallRecord rec;
    rec.call = HidCall::enumerate;
    rec.ok = inner_.enumerate(out);
    if (!rec.ok) rec.error = inner_.last_error();
    if (rec.ok) rec.interfaces = out;
    write(rec);
    return rec.ok;
}

hid_handle HidRecordBackend::open(const std::string& path) {
    HidCallRecord rec;
    rec.call = HidCall::open;
    rec.path = path;
    rec.handle = inner_.open(path);
    rec.ok = rec.handle != kInvalidHandle;
    if (!rec.ok) rec.error = inner_.last_error();
    write(rec);
    return rec.handle;
}

bool HidRecordBackend::get_attributes(hid_handle h, std::uint16_t& vendor_id, std::uint16_t& product_id) {
    HidCallRecord rec;
    rec.call = HidCall::attributes;
    rec.handle = h;
    rec.ok = inner_.get_attributes(h, vendor_id, product_id);
    if (!rec.ok) rec.error = inner_.last_error();
    rec.path = inner_.path_of(h);
    if (rec.ok) {
        rec.vendor_id = vendor_id;
        rec.product_id = product_id;
    }
    write(rec);
    return rec.ok;
}

bool HidRecordBackend::set_feature(hid_handle h, const std::uint8_t* data, std::size_t len) {
    HidCallRecord rec;
    rec.call = HidCall::set_feature;
    rec.handle = h;
    if (data) rec.sent.assign(data, data + len);
    rec.ok = inner_.set_feature(h, data, len);
    if (!rec.ok) rec.error = inner_.last_error();
    rec.path = inner_.path_of(h);
    write(rec);
    return rec.ok;
}

bool HidRecordBackend::get_feature(hid_handle h, std::uint8_t* data, std::size_t len) {
    HidCallRecord rec;
    rec.call = HidCall::get_feature;
    rec.handle = h;
    if (data) rec.sent.assign(data, data + len);
    rec.ok = inner_.get_feature(h, data, len);
    if (!rec.ok) rec.error = inner_.last_error();
    rec.path = inner_.path_of(h);
    if (rec.ok && data) rec.received.assign(data, data + len);
    write(rec);
    return rec.ok;
}

void HidRecordBackend::close(hid_handle h) {
    HidCallRecord rec;
    rec.call = HidCall::close;
    rec.handle = h;
    inner_.close(h);
    write(rec);
}

}  // namespace kiv::platform
