#pragma once
// The Windows HID calls answered by the simulated bus: the native Windows
// backend over the simulated modules, listed under device paths that carry
// their identifiers (see device_path). Each module is one top-level collection
// whose feature reports are 1024 bytes long (the module's longest): the system
// pads a shorter report to that length, and the module takes its own length
// of it. Every call but the feature exchanges is checked against the others
// (CallOverlap): the backend makes those with its lock held. The feature
// exchanges, made without it, may overlap anything, but a file must not be
// closed while an exchange on it is under way.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "call_overlap.hpp"
#include "platform/hid_backend.hpp"
#include "platform/windows_hid_calls.hpp"
#include "sim/reports.hpp"

namespace kiv::test {

class SimWindowsHidCalls final : public platform::winhid::WindowsHidCalls {
public:
    static constexpr std::size_t kFeatureLength = 1024;

    explicit SimWindowsHidCalls(platform::HidBackend& sim) : sim_(sim) {}

    bool list(std::vector<platform::winhid::ListedInterface>& out, std::uint32_t& error) override {
        auto call = overlap.enter("list");
        out.clear();
        std::vector<platform::HidInterface> listed;
        if (!sim_.enumerate(listed)) {
            error = windows_code(sim_.last_error().code);
            return false;
        }
        for (const auto& i : listed) out.push_back({device_path(i), i.flags, {}, i.place});
        return true;
    }
    platform::winhid::File open(const std::string& path, bool, std::uint32_t& error) override {
        auto call = overlap.enter("open");
        const platform::hid_handle h = sim_.open(sim_path(path));
        if (h == platform::kInvalidHandle) {
            error = windows_code(sim_.last_error().code);
            return platform::winhid::kNoFile;
        }
        std::lock_guard lock(lock_);
        files_[h] = path;
        return h;
    }
    void close(platform::winhid::File file) override {
        auto call = overlap.enter("close");
        {
            std::lock_guard lock(lock_);
            if (exchanging_.count(file)) ++closed_while_exchanging_;
            files_.erase(file);
        }
        sim_.close(file);
    }
    bool attributes(platform::winhid::File file, std::uint16_t& vendor_id, std::uint16_t& product_id,
                    std::uint32_t& error) override {
        auto call = overlap.enter("attributes");
        if (sim_.get_attributes(file, vendor_id, product_id)) return true;
        error = windows_code(sim_.last_error().code);
        return false;
    }
    bool feature_length(platform::winhid::File, std::size_t& length, std::uint32_t&) override {
        auto call = overlap.enter("feature_length");
        length = kFeatureLength;
        return true;
    }
    bool feature(platform::winhid::File file, platform::winhid::Feature kind, std::uint8_t* buffer,
                 std::size_t length, const std::function<bool()>&, std::size_t& transferred,
                 std::uint32_t& error) override {
        std::string path;
        {
            std::lock_guard lock(lock_);
            auto it = files_.find(file);
            if (it == files_.end()) {
                ++closed_while_exchanging_;
                error = platform::winhid::kErrorInvalidHandle;
                return false;
            }
            path = it->second;
            exchanging_.insert(file);
        }
        if (on_feature) on_feature(path);
        bool ok = false;
        const std::size_t own = sim::report_length(buffer[0]);
        if (own == 0 || own > length) {
            error = platform::winhid::kErrorInvalidParameter;
        } else {
            ok = kind == platform::winhid::Feature::set ? sim_.set_feature(file, buffer, own)
                                                        : sim_.get_feature(file, buffer, own);
            if (!ok) error = windows_code(sim_.last_error().code);
        }
        transferred = ok && kind == platform::winhid::Feature::get ? length : 0;
        std::lock_guard lock(lock_);
        exchanging_.erase(exchanging_.find(file));
        return ok;
    }
    std::string error_text(std::uint32_t code) override {
        return "system text " + std::to_string(code) + "\r\n";
    }

    std::size_t open_files() const {
        std::lock_guard lock(lock_);
        return files_.size();
    }
    // Files closed while an exchange on them was under way, or exchanged on once closed.
    int closed_while_exchanging() const {
        std::lock_guard lock(lock_);
        return closed_while_exchanging_;
    }

    CallOverlap overlap;
    // Called in each feature exchange with the file's path before the module
    // is asked (a test may hold one exchange up there).
    std::function<void(const std::string& path)> on_feature;

private:
    // The interface's device path as Windows forms it, the identifiers in it
    // and the simulator's path as its instance:
    // "\\?\hid#vid_1209&pid_3008#sim:0#{4d1e55b2-f16f-11cf-88cb-001111000030}".
    static std::string device_path(const platform::HidInterface& i) {
        char ids[32];
        std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", i.vendor_id, i.product_id);
        return std::string("\\\\?\\hid#") + ids + "#" + i.path + "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    }
    // The simulator's path in a device path of device_path's form.
    static std::string sim_path(const std::string& path) {
        const std::size_t first = path.find('#');
        const std::size_t second = first == std::string::npos ? first : path.find('#', first + 1);
        const std::size_t third = second == std::string::npos ? second : path.find('#', second + 1);
        if (third == std::string::npos) return path;
        return path.substr(second + 1, third - second - 1);
    }

    // The Windows code for the simulator's error (errno values).
    static std::uint32_t windows_code(int code) {
        switch (code) {
            case ENODEV:
                return platform::winhid::kErrorDeviceNotConnected;
            case ENOENT:
                return 2;  // the file is not found
            case EBUSY:
                return platform::winhid::kErrorSharingViolation;
            case EBADF:
                return platform::winhid::kErrorInvalidHandle;
            case EINVAL:
                return platform::winhid::kErrorInvalidParameter;
            case EIO:
                return platform::winhid::kErrorIoDevice;
            default:
                return 31;  // the device does not function: a refused report
        }
    }

    platform::HidBackend& sim_;
    mutable std::mutex lock_;
    std::map<platform::winhid::File, std::string> files_;
    std::multiset<platform::winhid::File> exchanging_;  // the files exchanges are under way on
    int closed_while_exchanging_ = 0;
};

}  // namespace kiv::test
