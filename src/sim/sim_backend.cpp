#include "sim/sim_backend.hpp"

#include <cerrno>
#include <charconv>

#include "platform/clock.hpp"
#include "platform/feature_read.hpp"

namespace kiv::sim {

namespace {

constexpr const char* kPathPrefix = "sim:";

// Fixed texts, so that logs read the same on every host.
const char* error_text(int code) {
    switch (code) {
        case ENODEV:
            return "No such device\r\n";
        case EPIPE:
            return "Broken pipe\r\n";
        case EBUSY:
            return "Device or resource busy\r\n";
        case EBADF:
            return "Bad file descriptor\r\n";
        case ENOENT:
            return "No such file or directory\r\n";
        case EINVAL:
            return "Invalid argument\r\n";
        case EIO:
            return "Input/output error\r\n";
        default:
            return "Unknown error\r\n";
    }
}

// Needs the prefix and then decimal digits up to the end: "sim:12" gives 12, while "sim:",
// "sim:1x", "sim:-1" and a number too large for size_t are refused. A refused "sim:1x" has already
// stored 1 in number, so callers must go by the result.
bool number_of(const std::string& path, std::size_t& number) {
    const std::string prefix = kPathPrefix;
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) return false;
    const char* first = path.data() + prefix.size();
    const char* last = path.data() + path.size();
    auto [end, ec] = std::from_chars(first, last, number);
    return ec == std::errc() && end == last;
}

// The last failure of a call made on this thread.
thread_local platform::HidError t_error;
// What the last get on this thread delivered.
thread_local std::size_t t_answer_length = 0;

}  // namespace

// Returns false so that a caller can record the failure and leave in one statement. A success does
// not reset t_error, so last_error means something only right after a call that failed.
bool SimBackend::fail(int code) {
    t_error.code = code;
    t_error.text = error_text(code);
    t_error.not_connected = code == ENODEV;
    return false;
}

platform::HidError SimBackend::last_error() const { return t_error; }

std::size_t SimBackend::last_answer_length() const { return t_answer_length; }

std::size_t SimBackend::open_handles() const {
    std::lock_guard lock(lock_);
    return handles_.size();
}

// Callers hold lock_ and do this before looking at the devices, so that their answer is as of the
// clock's present time.
void SimBackend::update() { bus_.update(platform::clock().now_ms()); }

// Needs a path number for the given position; at() throws std::out_of_range otherwise.
std::string SimBackend::listed_path(std::size_t position) const {
    return kPathPrefix + std::to_string(bus_.path_numbers.at(position));
}

// Searches, because a path carries a path number and not a position: with path_numbers {0, 5},
// "sim:5" gives position 1 and "sim:1" gives nothing. position is left alone on failure.
bool SimBackend::position_of(const std::string& path, std::size_t& position) const {
    std::size_t number = 0;
    if (!number_of(path, number)) return false;
    for (std::size_t i = 0; i < bus_.path_numbers.size(); ++i)
        if (bus_.path_numbers[i] == number) {
            position = i;
            return true;
        }
    return false;
}

bool SimBackend::enumerate(std::vector<platform::HidInterface>& out) {
    std::lock_guard lock(lock_);
    update();
    out.clear();
    for (std::size_t i = 0; i < bus_.devices.size(); ++i) {
        const BusDevice& d = bus_.devices[i];
        platform::HidInterface itf;
        itf.path = listed_path(i);
        if (!bus_.places_unknown) itf.place = bus_.place_of(i);
        if (d.module) {
            std::lock_guard busy(d.module->busy());
            if (!d.module->on_bus()) continue;
            itf.vendor_id = d.module->listed_id().vendor;
            itf.product_id = d.module->listed_id().product;
            itf.flags = d.module->state().interface_flags;
        } else {
            itf.vendor_id = d.foreign.id.vendor;
            itf.product_id = d.foreign.id.product;
            itf.flags = d.foreign.flags;
        }
        out.push_back(std::move(itf));
    }
    return true;
}

platform::hid_handle SimBackend::open(const std::string& path) {
    std::lock_guard lock(lock_);
    update();
    std::size_t position = 0;
    if (!position_of(path, position) || position >= bus_.devices.size()) {
        fail(ENOENT);
        return platform::kInvalidHandle;
    }
    const BusDevice& d = bus_.devices[position];
    // Stays empty for a foreign interface. It is declared out here so that a module remains locked
    // until its epoch is stored in the handle; an epoch read after unlocking might not belong to
    // the state checked below.
    std::unique_lock<std::mutex> busy;
    if (d.module) busy = std::unique_lock(d.module->busy());
    const std::uint32_t flags = d.module ? d.module->state().interface_flags : d.foreign.flags;
    // An interface with bit 0 of its flags clear cannot be opened and gives the same error as a
    // module off the bus. This comes before the opened_elsewhere check, so an absent module
    // answers ENODEV and not EBUSY.
    if ((d.module && !d.module->on_bus()) || (flags & 1u) == 0) {
        fail(ENODEV);
        return platform::kInvalidHandle;
    }
    if (d.module && d.module->state().faults.opened_elsewhere) {
        fail(EBUSY);
        return platform::kInvalidHandle;
    }
    const platform::hid_handle h = next_++;
    // Handles count up from 1 and closing one does not free its number for reuse. The epoch 0 of a
    // foreign interface is only a filler, as lookup returns before comparing it.
    handles_[h] = {position, bus_.generation, d.module ? d.module->epoch() : 0, listed_path(position)};
    return h;
}

// The caller holds lock_, which guards the map and the list that *device points into. *device is
// set only once the generation and position fit, so a gone handle may come with or without a
// device. The module's mutex is released on return, so a caller that goes on to use the module
// must lock it again.
SimBackend::Lookup SimBackend::lookup(platform::hid_handle h, BusDevice** device) {
    auto it = handles_.find(h);
    if (it == handles_.end()) return Lookup::unknown;
    const OpenHandle& oh = it->second;
    // The generation is compared before the position is used, since after a replacement the same
    // position may hold another device.
    if (oh.generation != bus_.generation || oh.device >= bus_.devices.size()) return Lookup::gone;
    BusDevice& d = bus_.devices[oh.device];
    *device = &d;
    if (!d.module) return Lookup::foreign;
    std::lock_guard busy(d.module->busy());
    if (!d.module->on_bus() || d.module->epoch() != oh.epoch) return Lookup::gone;
    return Lookup::module;
}

bool SimBackend::get_attributes(platform::hid_handle h, std::uint16_t& vendor_id, std::uint16_t& product_id) {
    std::lock_guard lock(lock_);
    update();
    BusDevice* d = nullptr;
    switch (lookup(h, &d)) {
        case Lookup::unknown:
            return fail(EBADF);
        case Lookup::gone:
            return fail(ENODEV);
        case Lookup::foreign:
            vendor_id = d->foreign.id.vendor;
            product_id = d->foreign.id.product;
            return true;
        case Lookup::module: {
            // Taken only after lookup has returned, because lookup locks the same non-recursive
            // mutex and would deadlock if it were already held.
            std::lock_guard busy(d->module->busy());
            vendor_id = d->module->listed_id().vendor;
            product_id = d->module->listed_id().product;
            return true;
        }
    }
    return fail(EBADF);
}

// Copies len bytes of the caller's buffer whatever the result. A short answer is therefore traced
// at the full requested length, and a get that failed before reaching the module shows what the
// buffer held beforehand.
void SimBackend::trace_exchange(std::size_t module, bool set, const std::uint8_t* data, std::size_t len,
                                int error) {
    TraceEntry e;
    e.time_ms = platform::clock().now_ms();
    e.module = module;
    e.kind = set ? TraceKind::set_feature : TraceKind::get_feature;
    e.bytes.assign(data, data + len);
    e.ok = error == 0;
    e.error = error;
    bus_.trace.add(std::move(e));
}

bool SimBackend::exchange(platform::hid_handle h, const std::uint8_t* sent, std::uint8_t* answer,
                          std::size_t len) {
    const bool set = sent != nullptr;
    const std::uint8_t* data = set ? sent : answer;
    if (!set) t_answer_length = 0;
    SimModule* m = nullptr;
    std::uint64_t epoch = 0;
    {
        // The bus and the handles under the backend's lock; the module's own
        // work below under the module's, so that modules work at once.
        std::lock_guard lock(lock_);
        update();
        if (!data || len == 0) return fail(EINVAL);
        BusDevice* d = nullptr;
        const Lookup found = lookup(h, &d);
        if (found == Lookup::unknown) return fail(EBADF);
        const std::size_t module = d && d->module ? d->module->index() : kNoModule;
        if (found == Lookup::gone) {
            trace_exchange(module, set, data, len, ENODEV);
            return fail(ENODEV);
        }
        if (found == Lookup::foreign) {
            // Not a module: it knows none of the module's reports.
            trace_exchange(module, set, data, len, EPIPE);
            return fail(EPIPE);
        }
        m = d->module.get();
        epoch = handles_.at(h).epoch;
    }
    std::lock_guard busy(m->busy());
    // It may have left the bus meanwhile (another handle's exchange reset it).
    if (!m->on_bus() || m->epoch() != epoch) {
        trace_exchange(m->index(), set, data, len, ENODEV);
        return fail(ENODEV);
    }
    const auto outcome = set ? m->set_report({sent, len}) : m->get_report({answer, len});
    int error = 0;
    if (outcome == SimModule::Outcome::rejected) error = EPIPE;
    if (outcome == SimModule::Outcome::not_connected) error = ENODEV;
    if (outcome == SimModule::Outcome::short_answer) error = EIO;
    // The system fails a request whose device went away before answering with EIO (not "not connected").
    if (outcome == SimModule::Outcome::answer_lost) error = EIO;
    trace_exchange(m->index(), set, data, len, error);
    if (!set && (error == 0 || outcome == SimModule::Outcome::short_answer))
        t_answer_length = outcome == SimModule::Outcome::short_answer ? m->answered_length() : len;
    m->finish_exchange();
    if (outcome == SimModule::Outcome::short_answer) {
        // Judged as the system backend judges a read that came back short.
        t_error = *platform::feature_read_error(static_cast<long>(m->answered_length()), 0, len);
        return false;
    }
    return error == 0 ? true : fail(error);
}

bool SimBackend::set_feature(platform::hid_handle h, const std::uint8_t* data, std::size_t len) {
    // Refused before exchange, which tells a set from a get by which of its two pointers is null.
    if (!data) return fail(EINVAL);
    return exchange(h, data, nullptr, len);
}

bool SimBackend::get_feature(platform::hid_handle h, std::uint8_t* data, std::size_t len) {
    if (!data) return fail(EINVAL);
    return exchange(h, nullptr, data, len);
}

// An unknown or already closed handle is ignored. An exchange that has passed its handle check
// runs to its end, as it no longer needs the map entry.
void SimBackend::close(platform::hid_handle h) {
    std::lock_guard lock(lock_);
    handles_.erase(h);
}

// Still answers after the module has gone, since the text was stored at open; an unknown or closed
// handle gives an empty string.
std::string SimBackend::path_of(platform::hid_handle h) const {
    std::lock_guard lock(lock_);
    auto it = handles_.find(h);
    return it == handles_.end() ? std::string() : it->second.path;
}

}  // namespace kiv::sim
