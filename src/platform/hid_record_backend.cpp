/*
 * Forwards each HID call to the inner backend, fills a record with the arguments and the result,
 * and queues it for a writer thread. Callers and writer share the queue and its flags under one
 * lock; turning records into text and writing them happens outside it. The tables of places and
 * opened handles let a record name the path and place behind a bare handle. Finishing drains the
 * queue, joins the thread and only then closes the file.
 */
#include "platform/hid_record_backend.hpp"

#include "platform/clock.hpp"

namespace kiv::platform {

namespace {
// Calls handed to the writer at a time, unless one failed or the recording ends.
constexpr std::size_t kBatch = 256;
}  // namespace

HidRecordBackend::HidRecordBackend(HidBackend& inner, std::FILE* out, bool simulated)
    : inner_(inner), start_ms_(clock().now_ms()), out_(out) {
    // The header goes out before the thread starts, so it is the first line and needs no lock.
    const std::string header = hid_recording_header(simulated);
    if (std::fwrite(header.data(), 1, header.size(), out_) != header.size()) write_failed_ = true;
    queue_.reserve(kBatch);
    writer_ = std::thread([this] { write_batches(); });
}

HidRecordBackend::~HidRecordBackend() { finish(); }

bool HidRecordBackend::finish() {
    {
        std::lock_guard lock(lock_);
        // A second call, such as the destructor's after an explicit finish(), finds the thread
        // joined and only repeats the result.
        if (!writer_.joinable()) return !write_failed_;
        finishing_ = true;
    }
    wake_.notify_one();
    // The lock is released by now: the writer needs it to take the last batch.
    writer_.join();
    std::lock_guard lock(lock_);
    if (out_) {
        if (std::fflush(out_) != 0 || std::ferror(out_)) write_failed_ = true;
        if (std::fclose(out_) != 0) write_failed_ = true;
        out_ = nullptr;
    }
    return !write_failed_;
}

void HidRecordBackend::write_batches() {
    std::vector<HidCallRecord> batch;
    std::string text;
    for (;;) {
        bool flush = false;
        bool last = false;
        {
            std::unique_lock lock(lock_);
            // Fewer than kBatch successful calls stay in memory until more arrive, one fails or
            // the recording ends.
            wake_.wait(lock, [&] { return finishing_ || urgent_ || queue_.size() >= kBatch; });
            // The swap keeps the lock short: the writer leaves with the full queue, and callers go
            // on filling the emptied vector.
            batch.swap(queue_);
            queue_.reserve(kBatch);
            flush = urgent_;
            urgent_ = false;
            // Read under the same lock as the swap, so the last batch holds every record accepted
            // before finish() set the flag.
            last = finishing_;
        }
        text.clear();
        for (const auto& record : batch) text += hid_call_line(record);
        batch.clear();
        // Only this thread writes until finish() has joined it.
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out_) != text.size())
            write_failed_ = true;
        if (flush && std::fflush(out_) != 0) write_failed_ = true;
        if (last) return;
    }
}

std::string HidRecordBackend::place_of(const std::string& path) {
    const auto it = places_.find(path);
    return it == places_.end() ? std::string() : it->second;
}

// Completes the record with its time, path and place, then moves it into the queue. The move
// leaves `ok` and `handle` intact, which the callers return afterwards.
void HidRecordBackend::write(HidCallRecord& record) {
    record.time_ms = clock().now_ms() - start_ms_;
    bool wake = false;
    {
        std::lock_guard lock(lock_);
        // A new listing overwrites the places of the paths it names and keeps those of paths no
        // longer listed; a failed one changes nothing.
        if (record.call == HidCall::enumerate)
            for (const auto& itf : record.interfaces) places_[itf.path] = itf.place;
        if (record.call == HidCall::open) {
            record.place = place_of(record.path);
            // Path and place are kept as they were at opening, so a later listing does not alter
            // them for this handle.
            if (record.ok) opened_[record.handle] = {record.path, record.place};
        } else if (record.call != HidCall::enumerate) {
            const auto it = opened_.find(record.handle);
            if (record.call == HidCall::close) {
                // Forgotten so that a handle number given out again is not tied to the old path.
                if (it != opened_.end()) opened_.erase(it);
            } else if (it != opened_.end()) {
                record.path = it->second.path;
                record.place = it->second.place;
            } else {
                // The handle was not opened through this backend, so the inner one is asked for
                // its path.
                record.path = inner_.path_of(record.handle);
                record.place = place_of(record.path);
            }
        }
        if (finishing_) return;  // the recording has ended
        queue_.push_back(std::move(record));
        if (!queue_.back().ok) urgent_ = true;
        wake = urgent_ || queue_.size() >= kBatch;
    }
    if (wake) wake_.notify_one();
}

bool HidRecordBackend::enumerate(std::vector<HidInterface>& out) {
    HidCallRecord rec;
    rec.call = HidCall::enumerate;
    rec.ok = inner_.enumerate(out);
    // Fetched before write(), which may call the inner backend again.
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
    write(rec);
    return rec.ok;
}

bool HidRecordBackend::get_feature(hid_handle h, std::uint8_t* data, std::size_t len) {
    HidCallRecord rec;
    rec.call = HidCall::get_feature;
    rec.handle = h;
    // Copied before the call, because the inner backend puts the answer into the same buffer.
    if (data) rec.sent.assign(data, data + len);
    rec.ok = inner_.get_feature(h, data, len);
    if (!rec.ok) rec.error = inner_.last_error();
    if (rec.ok && data) rec.received.assign(data, data + len);
    write(rec);
    return rec.ok;
}

void HidRecordBackend::close(hid_handle h) {
    HidCallRecord rec;
    rec.call = HidCall::close;
    rec.handle = h;
    // A close has no result to keep, so the record's `ok` stays true and does not wake the writer
    // early.
    inner_.close(h);
    write(rec);
}

}  // namespace kiv::platform
