#pragma once
// The module chosen by its interface path (a front end's --device, one
// session's module). While a choice is in force the transport opens no other
// interface; once the chosen path has left the list (a reset made the system
// list the module anew), the interface at the chosen module's place on the
// bus is taken as the module, under whatever path and identifier it comes
// back, and becomes the chosen path. Where the places cannot be read, an
// interface that was not listed when the choice was made is taken instead.
//
// The transport follows the choice in force on the calling thread: a
// session's, installed with ScopedDeviceChoice, else the process-wide one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid_backend.hpp"

namespace kiv {

class DeviceChoice {
public:
    // Chooses the module at `path` (empty: no choice), notes its place and the
    // other interfaces listed now.
    void choose(const std::string& path);
    const std::string& path() const { return path_; }
    // Where the chosen module sits; empty when the system could not say.
    const std::string& place() const { return place_; }
    bool chosen() const { return !path_.empty(); }
    // Whether the choice lets the interface at `path` be opened, with
    // `interfaces` the present listing: any interface without a choice; with
    // one, never an interface at another place than the chosen module's
    // (where both are known); the chosen path; once the chosen path is no
    // longer listed as the chosen module (gone, or now at another place), an
    // interface at the chosen place, or where the places cannot be read one
    // not listed when the choice was made.
    bool allows(const std::vector<platform::HidInterface>& interfaces, const std::string& path) const;
    // The module was opened at `path`: with a choice in force it is the chosen path from now on.
    void follow(const std::string& path);

private:
    std::string path_;
    std::string place_;
    std::vector<std::string> listed_then_;  // every other interface listed when the choice was made
};

// Whether `listed` is still the interface `noted` was when it was noted: the
// same path and, where both places are known, the same place. A system gives
// a device made anew the lowest free node, so after a reset a path may belong
// to another device (another module reset at the same time).
bool same_interface(const platform::HidInterface& noted, const platform::HidInterface& listed);

// The place of the interface at `path` in `interfaces`; empty when it is not
// listed or its place is unknown.
std::string place_in(const std::vector<platform::HidInterface>& interfaces, const std::string& path);

// The interface that `device` names in `interfaces`: the one at that path,
// else the first one at that place (as `kivtool list` shows it). Null when
// neither names a listed interface.
const platform::HidInterface* find_listed_device(const std::vector<platform::HidInterface>& interfaces,
                                                 const std::string& device);

// A USB identifier pattern as lsusb's -d takes it: "VID:PID" in hexadecimal,
// either side empty to match any ("1209:", ":3008").
struct IdPattern {
    std::optional<std::uint16_t> vendor;
    std::optional<std::uint16_t> product;
    bool matches(const platform::HidInterface& itf) const {
        return (!vendor || *vendor == itf.vendor_id) && (!product || *product == itf.product_id);
    }
};
// The pattern `text` spells; nullopt when it is not one (a path, a place).
std::optional<IdPattern> parse_id_pattern(const std::string& text);

// The choice in force on the calling thread: the installed one, else the process-wide one.
DeviceChoice& current_device_choice();
DeviceChoice& process_device_choice();

// Installs `choice` as the calling thread's for the guard's lifetime.
class ScopedDeviceChoice {
public:
    explicit ScopedDeviceChoice(DeviceChoice& choice);
    ~ScopedDeviceChoice();
    ScopedDeviceChoice(const ScopedDeviceChoice&) = delete;
    ScopedDeviceChoice& operator=(const ScopedDeviceChoice&) = delete;

private:
    DeviceChoice* previous_;
};

}  // namespace kiv
