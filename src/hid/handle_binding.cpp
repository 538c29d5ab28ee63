#include "hid/handle_binding.hpp"

#include <map>
#include <mutex>

#include "hid/device_choice.hpp"

namespace kiv::hid_internal {

namespace {

platform::HidBackend& binding_backend() { return platform::hid_backend(); }

// The table is shared by every thread; each entry belongs to the thread that
// holds its handle, so the lock guards the table, not the entries (a map's
// entries stay where they are while others come and go).
std::mutex& bindings_lock() {
    static std::mutex lock;
    return lock;
}

std::map<kiv_handle, HandleBinding>& bindings() {
    static std::map<kiv_handle, HandleBinding> table;
    return table;
}

// The binding of `h`; made for a handle opened elsewhere, with its path from the backend.
HandleBinding& binding_of(kiv_handle h) {
    HandleBinding* binding = nullptr;
    bool made = false;
    {
        std::lock_guard lock(bindings_lock());
        auto [it, inserted] = bindings().try_emplace(h);
        binding = &it->second;
        made = inserted;
    }
    if (made) {
        binding->current = h;
        binding->path = binding_backend().path_of(h);
    }
    return *binding;
}

bool among(const std::vector<platform::HidInterface>& noted, const platform::HidInterface& itf) {
    for (const auto& n : noted)
        if (same_interface(n, itf)) return true;
    return false;
}

// Whether the listing's identifiers (when it gives any) rule `itf` out for `id`.
bool listed_as_other(const platform::HidInterface& itf, const std::optional<kiv_dev_id>& id) {
    const bool given = itf.vendor_id != 0 || itf.product_id != 0;
    return given && id && !(kiv_dev_id{itf.vendor_id, itf.product_id} == *id);
}

}  // namespace

void note_opened(kiv_handle h, const std::string& path, kiv_dev_id id, const std::string& place) {
    HandleBinding b;
    b.current = h;
    b.path = path;
    b.place = place;
    b.id = id;
    std::lock_guard lock(bindings_lock());
    bindings()[h] = std::move(b);
}

kiv_handle bound_handle(kiv_handle h) {
    const HandleBinding* b = find_binding(h);
    return b ? b->current : h;
}

HandleBinding* find_binding(kiv_handle h) {
    std::lock_guard lock(bindings_lock());
    const auto it = bindings().find(h);
    return it == bindings().end() ? nullptr : &it->second;
}

void note_device_left(kiv_handle h) {
    HandleBinding& b = binding_of(h);
    b.others.clear();
    b.others_noted = false;
    std::vector<platform::HidInterface> interfaces;
    if (!binding_backend().enumerate(interfaces)) return;
    for (const auto& itf : interfaces)
        if (!platform::same_device_path(itf.path, b.path)) b.others.push_back(itf);
    b.others_noted = true;
}

bool reopen_bound(kiv_handle h) {
    HandleBinding& b = binding_of(h);
    if (b.path.empty()) return false;  // nothing to look for
    std::vector<platform::HidInterface> interfaces;
    if (!binding_backend().enumerate(interfaces)) return false;
    for (const auto& itf : interfaces) {
        if (!itf.active() || among(b.others, itf)) continue;
        if (!b.place.empty() && !itf.place.empty()) {
            // Where the places are known, the module is the one at its own place,
            // whatever its path (another module may have been given its old node).
            if (itf.place != b.place) continue;
        } else if (!current_device_choice().allows(interfaces, itf.path)) {
            continue;
        } else if (!platform::same_device_path(itf.path, b.path) && !current_device_choice().chosen()) {
            // A device made anew gets a new node (hidraw gives it the lowest
            // free one while the old is still held open). Without a place it
            // is told from the other modules by what was listed when it went:
            // an interface under its identifiers that was not listed then.
            if (!b.id || !b.others_noted) continue;
        }
        if (listed_as_other(itf, b.id)) continue;
        const kiv_handle fresh = binding_backend().open(itf.path);
        if (fresh == kInvalidHandle) continue;
        std::uint16_t vid = 0, pid = 0;
        if (!binding_backend().get_attributes(fresh, vid, pid) ||
            (b.id && !(kiv_dev_id{vid, pid} == *b.id))) {
            binding_backend().close(fresh);
            continue;
        }
        if (b.current != h) binding_backend().close(b.current);
        b.current = fresh;
        b.path = itf.path;
        b.lost = false;
        current_device_choice().follow(itf.path);
        return true;
    }
    return false;
}

void close_bound(kiv_handle h) {
    kiv_handle current = h;
    {
        std::lock_guard lock(bindings_lock());
        const auto it = bindings().find(h);
        if (it != bindings().end()) {
            current = it->second.current;
            bindings().erase(it);
        }
    }
    if (current != h) binding_backend().close(current);
    binding_backend().close(h);
}

}  // namespace kiv::hid_internal
