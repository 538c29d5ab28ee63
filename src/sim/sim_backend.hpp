#pragma once
// The HID backend of the simulated bus: what the product sees of the modules.
//
// Interfaces are listed in the bus order as "sim:<position>" (with the bus's
// new_path_on_return, a module that came back as "sim:<a number it never
// had>"), each at its place (none with the bus's places_unknown). Errors follow
// Linux: a module that left the bus answers ENODEV (not connected), a refused
// report EPIPE, an interface opened elsewhere EBUSY.
//
// Several threads may use it at once (a session per module): one call at a
// time reaches the bus and the handles, each module works on one exchange at
// a time while other modules work on theirs, and the last error is each
// thread's own, as errno is. Replacing the modules (load_state) is for when
// no exchange is under way.
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/hid_backend.hpp"
#include "sim/bus.hpp"

namespace kiv::sim {

class SimBackend final : public platform::HidBackend {
public:
    explicit SimBackend(SimBus& bus) : bus_(bus) {}

    bool enumerate(std::vector<platform::HidInterface>& out) override;
    platform::hid_handle open(const std::string& path) override;
    bool get_attributes(platform::hid_handle h, std::uint16_t& vendor_id, std::uint16_t& product_id) override;
    bool set_feature(platform::hid_handle h, const std::uint8_t* data, std::size_t len) override;
    bool get_feature(platform::hid_handle h, std::uint8_t* data, std::size_t len) override;
    void close(platform::hid_handle h) override;
    platform::HidError last_error() const override;
    std::string path_of(platform::hid_handle h) const override;

    // How many handles are open (for tests that check the product closes what it opens).
    std::size_t open_handles() const;
    // How many bytes of its answer the module delivered to the last get made
    // on the calling thread: all that was asked, fewer when the answer came
    // short (those bytes are in the caller's buffer), 0 when it failed.
    std::size_t last_answer_length() const;

private:
    struct OpenHandle {
        std::size_t device = 0;
        std::uint64_t generation = 0;
        std::uint64_t epoch = 0;  // the module's, when opened
        std::string path;         // as listed when opened
    };
    enum class Lookup { module, foreign, gone, unknown };

    Lookup lookup(platform::hid_handle h, BusDevice** device);
    // One exchange: `sent` for a set, `answer` for a get (the other null).
    bool exchange(platform::hid_handle h, const std::uint8_t* sent, std::uint8_t* answer, std::size_t len);
    void trace_exchange(std::size_t module, bool set, const std::uint8_t* data, std::size_t len, int error);
    bool fail(int code);
    std::string listed_path(std::size_t position) const;
    bool position_of(const std::string& path, std::size_t& position) const;
    void update();

    SimBus& bus_;
    mutable std::mutex lock_;
    std::map<platform::hid_handle, OpenHandle> handles_;
    platform::hid_handle next_ = 1;
};

}  // namespace kiv::sim
