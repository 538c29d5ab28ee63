#include "uhid_bridge.hpp"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "report_descriptor.hpp"
#include "sim/reports.hpp"
#include "sim/simulator.hpp"

namespace kiv::uhid {

struct UhidBridge::Device {
    ServedInterface itf;
    platform::hid_handle handle = platform::kInvalidHandle;  // on the simulator's backend
    std::unique_ptr<UhidDevice> device;
    std::chrono::steady_clock::time_point answered_at;  // its last answer
    bool departed = false;                              // its module left; the device goes soon
};

namespace {

// How long the device of a module that left stays after its last answer (Leaving::after_answer).
constexpr auto kAnswerReachesCaller = std::chrono::milliseconds(20);

std::string id_text(std::uint16_t vendor, std::uint16_t product) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", vendor, product);
    return text;
}

}  // namespace

UhidBridge::UhidBridge(sim::Simulator& simulator, BridgeOptions options)
    : sim_(simulator),
      bus_(simulator.backend()),
      options_(std::move(options)),
      descriptor_(module_report_descriptor()),
      destroyer_([this] { destroy_dropped(); }) {}

UhidBridge::~UhidBridge() {
    while (!devices_.empty()) drop(devices_.size() - 1);
    {
        std::lock_guard lock(dropped_lock_);
        closing_ = true;
    }
    dropped_ready_.notify_one();
    destroyer_.join();
}

void UhidBridge::destroy_dropped() {
    std::unique_lock lock(dropped_lock_);
    for (;;) {
        dropped_ready_.wait(lock, [this] { return closing_ || !dropped_.empty(); });
        if (dropped_.empty()) return;  // closing, and nothing left
        auto device = std::move(dropped_.front());
        dropped_.erase(dropped_.begin());
        lock.unlock();
        device.reset();  // may wait for the requests in flight on other devices
        lock.lock();
    }
}

void UhidBridge::drop(std::size_t index) {
    Device& d = *devices_[index];
    if (options_.note)
        options_.note(id_text(d.itf.vendor_id, d.itf.product_id) + " at " + d.itf.place + " left the bus");
    {
        // The kernel's device goes first, as with an unplug.
        std::lock_guard lock(dropped_lock_);
        dropped_.push_back(std::move(d.device));
    }
    dropped_ready_.notify_one();
    bus_.close(d.handle);
    devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool UhidBridge::sync(std::string* error) {
    std::vector<platform::HidInterface> listed;
    if (!bus_.enumerate(listed)) {
        if (error) *error = "the simulator did not list its bus";
        return false;
    }
    std::vector<bool> kept(devices_.size(), false);
    for (const auto& itf : listed) {
        if (!itf.active()) continue;  // not listed by a real system at all
        std::size_t at = devices_.size();
        for (std::size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i]->itf.place == itf.place) at = i;
        if (at < devices_.size()) {
            Device& d = *devices_[at];
            std::uint16_t vendor = 0, product = 0;
            // Still the same: the same identifiers at the same path, and the
            // handle still alive (a module can leave and come back between two looks).
            if (d.itf.vendor_id == itf.vendor_id && d.itf.product_id == itf.product_id &&
                d.itf.sim_path == itf.path && bus_.get_attributes(d.handle, vendor, product)) {
                kept[at] = true;
                continue;
            }
        }
        auto d = std::make_unique<Device>();
        d->itf.place = itf.place;
        d->itf.sim_path = itf.path;
        d->itf.vendor_id = itf.vendor_id;
        d->itf.product_id = itf.product_id;
        d->handle = bus_.open(itf.path);
        if (d->handle == platform::kInvalidHandle) continue;  // opened elsewhere: looked at again next time
        DeviceIdentity identity;
        identity.name = "simulated touch module " + itf.place;
        if (options_.places) identity.phys = itf.place;
        const unsigned made = ++made_[itf.place];
        identity.uniq =
            options_.new_serial_each_time && made > 1 ? itf.place + "." + std::to_string(made) : itf.place;
        identity.vendor_id = itf.vendor_id;
        identity.product_id = itf.product_id;
        std::string why;
        d->device = UhidDevice::create(identity, descriptor_, &why);
        if (!d->device) {
            bus_.close(d->handle);
            if (error) *error = "cannot make the device for " + itf.place + ": " + why;
            return false;
        }
        if (at < devices_.size()) {
            // Gone and back already: the old device goes, the new one takes its place.
            drop(at);
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (options_.note)
            options_.note(id_text(itf.vendor_id, itf.product_id) + " at " + itf.place + " is on the bus");
        devices_.push_back(std::move(d));
        kept.push_back(true);
    }
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = devices_.size(); i-- > 0;) {
        if (kept[i]) continue;
        Device& d = *devices_[i];
        if (options_.leaving == Leaving::after_answer && now < d.answered_at + kAnswerReachesCaller) {
            d.departed = true;  // its answer is on its way
            continue;
        }
        drop(i);
    }
    return true;
}

void UhidBridge::answer(Device& d, const Request& r) {
    const std::size_t length = sim::report_length(r.report_number);
    // Whether the module left the bus on this request and goes unanswered.
    const auto leaves_unanswered = [&] {
        std::uint16_t vendor = 0, product = 0;
        return options_.leaving == Leaving::before_answer && !bus_.get_attributes(d.handle, vendor, product);
    };
    d.answered_at = std::chrono::steady_clock::now();
    if (r.kind == Request::Kind::get_report) {
        if (!r.feature || length == 0) {
            d.device->reply_get(r.id, true, {});
            return;
        }
        // The kernel's request says no length: the module answers its report
        // whole, and the kernel gives the caller as much of it as asked.
        std::vector<std::uint8_t> report(length, 0);
        report[0] = r.report_number;
        const bool ok = bus_.get_feature(d.handle, report.data(), report.size());
        const std::size_t delivered = sim_.last_answer_length();
        if (leaves_unanswered()) return;
        if (ok || delivered > 0) {
            report.resize(delivered);
            d.device->reply_get(r.id, false, report);
        } else {
            d.device->reply_get(r.id, true, {});
        }
        return;
    }
    if (!r.feature || r.data.empty()) {
        d.device->reply_set(r.id, true);
        return;
    }
    // As the caller sent it: report number in byte 0, its whole buffer.
    const bool ok = bus_.set_feature(d.handle, r.data.data(), r.data.size());
    if (leaves_unanswered()) return;
    d.device->reply_set(r.id, !ok);
}

bool UhidBridge::serve(int timeout_ms, std::string* error) {
    if (!sync(error)) return false;
    std::vector<pollfd> fds;
    for (const auto& d : devices_) fds.push_back({d->device->fd(), POLLIN, 0});
    if (fds.empty()) {
        poll(nullptr, 0, timeout_ms);
        return sync(error);
    }
    for (const auto& d : devices_)
        if (d->departed) timeout_ms = std::min(timeout_ms, 5);  // it goes soon
    if (poll(fds.data(), fds.size(), timeout_ms) <= 0) return sync(error);
    // Whose requests are waiting, by place: answering one may drop devices.
    std::vector<std::string> ready;
    for (std::size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) ready.push_back(devices_[i]->itf.place);
    for (const std::string& place : ready) {
        for (;;) {
            Device* d = nullptr;
            for (const auto& candidate : devices_)
                if (candidate->itf.place == place) d = candidate.get();
            if (!d) break;  // it left the bus meanwhile
            Request r;
            if (!d->device->read_request(r, error)) return false;
            if (r.kind == Request::Kind::none) break;
            if (r.kind == Request::Kind::other) continue;
            if (d->departed) {
                // Its module is gone: the request finds the device gone too.
                for (std::size_t i = 0; i < devices_.size(); ++i)
                    if (devices_[i].get() == d) drop(i);
                break;
            }
            answer(*d, r);
            // A module that left on this request leaves the kernel at once too.
            if (!sync(error)) return false;
        }
    }
    return true;
}

bool UhidBridge::wait_for_nodes(int timeout_ms, std::string* error) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (!serve(10, error)) return false;
        bool all = true;
        for (const auto& d : devices_) {
            if (d->itf.hidraw_node.empty()) d->itf.hidraw_node = d->device->hidraw_node();
            if (d->itf.hidraw_node.empty()) all = false;
        }
        if (all) return true;
        if (std::chrono::steady_clock::now() >= until) {
            if (error) *error = "the kernel made no hidraw node for every device";
            return false;
        }
    }
}

std::vector<ServedInterface> UhidBridge::served() const {
    std::vector<ServedInterface> out;
    for (const auto& d : devices_) {
        ServedInterface itf = d->itf;
        if (itf.hidraw_node.empty()) itf.hidraw_node = d->device->hidraw_node();
        out.push_back(itf);
    }
    return out;
}

}  // namespace kiv::uhid
