#pragma once
// The simulated modules on a real kernel: every interface the simulator
// lists becomes a uhid device (report descriptor of the module's reports,
// its identifiers, its place as the device's phys), and each request the
// kernel passes on is answered by the simulated module through the
// simulator's own backend, byte for byte. When a module leaves the bus (a
// reset, a drop) its device is destroyed at once; when it is back, it is
// created again under the identifier it came back with. The kernel's own
// rules then apply on the way to the programs: a new hidraw node for a
// device created again, ENODEV for good on a handle of a destroyed one, EIO
// for a refused request or one whose device went away before its answer.
//
// One thread drives it (serve); the simulator may be looked at between calls.
// Devices are destroyed on a thread of the bridge's own: the kernel takes
// one lock for every hidraw node while it removes one, and waits for the
// requests in flight on the others, which only serve can answer.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid_backend.hpp"
#include "uhid_device.hpp"

namespace kiv::sim {
class Simulator;
}

namespace kiv::uhid {

// One interface of the simulated bus served as a kernel device.
struct ServedInterface {
    std::string place;     // the simulator's place, also the device's phys and serial
    std::string sim_path;  // where the simulator lists it
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::string hidraw_node;  // "/dev/hidrawN" once the kernel has made it; empty before
};

// When the kernel's device of a module that left the bus goes.
enum class Leaving {
    // Once its last answer has had the time to reach the caller (20 ms), as
    // a module answers a request and then restarts; a request that comes for
    // it meanwhile is not answered and finds the device gone.
    after_answer,
    // At once after the answer: the kernel may still lose the answer (the
    // caller then sees EIO), as when a module drops the moment it answers.
    right_after_answer,
    // Before the request is answered: its caller always sees it fail (EIO),
    // the worst case of a module that leaves at once.
    before_answer,
};

struct BridgeOptions {
    // Each device's phys (and serial) is its place, so that the programs read
    // a place for it; false: none, as for a device that cannot say where it sits.
    bool places = true;
    Leaving leaving = Leaving::after_answer;
    // Each device made again for a module that came back gets a serial of its
    // own (the place and how often it was made), so that a system that names
    // a device by its serial (Wine does) sees a new device rather than the
    // one it may still be taking off its lists.
    bool new_serial_each_time = false;
    // Hears what happens (devices made and destroyed), for -v.
    std::function<void(const std::string&)> note;
};

class UhidBridge {
public:
    explicit UhidBridge(sim::Simulator& simulator, BridgeOptions options = {});
    ~UhidBridge();  // destroys every device
    UhidBridge(const UhidBridge&) = delete;
    UhidBridge& operator=(const UhidBridge&) = delete;

    // Brings the devices in line with the bus: made for the interfaces listed
    // now, destroyed for those that are gone. False and *error when a device
    // cannot be made.
    bool sync(std::string* error);
    // Waits up to `timeout_ms` for requests, answers every one that came and
    // syncs after each. False and *error on a failure of /dev/uhid.
    bool serve(int timeout_ms, std::string* error);
    // Serves until every device has its hidraw node, or `timeout_ms` passed.
    bool wait_for_nodes(int timeout_ms, std::string* error);

    std::vector<ServedInterface> served() const;

private:
    struct Device;
    // Answers `r`, unless the module left the bus on it and leaves unanswered.
    void answer(Device& d, const Request& r);
    void drop(std::size_t index);
    void destroy_dropped();

    sim::Simulator& sim_;
    platform::HidBackend& bus_;
    BridgeOptions options_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<std::uint8_t> descriptor_;
    std::map<std::string, unsigned> made_;  // devices made so far, by place

    // The devices dropped and not yet destroyed, and the thread that destroys them.
    std::mutex dropped_lock_;
    std::condition_variable dropped_ready_;
    std::vector<std::unique_ptr<UhidDevice>> dropped_;
    bool closing_ = false;
    std::thread destroyer_;
};

}  // namespace kiv::uhid
