#pragma once
// Shared by the image loader tests: everything the log receives (the history
// keeps only its tail, and an image print alone fills much of it), and a HID
// backend that records whether anything tried to reach a module.
#include <string>

#include "fake_hid_backend.hpp"
#include "log/log.hpp"
#include "platform/debug_output.hpp"
#include "platform/hid_backend.hpp"

namespace kiv::test {

class LogCapture {
public:
    LogCapture() {
        log_reset();
        platform::set_debug_sink([this](std::string_view text) { text_ += text; });
    }
    ~LogCapture() {
        platform::set_debug_sink({});
        log_reset();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

// Installed while a loader runs: any enumeration, open or report counts as touching a module.
class NoModuleBackend {
public:
    NoModuleBackend() {
        fake_.exchange = [this](bool, std::uint8_t*, std::size_t) {
            ++exchanges_;
            return 0;
        };
    }
    bool touched() const { return fake_.enumerations || fake_.opens || exchanges_; }

private:
    FakeHidBackend fake_;
    platform::ScopedHidBackend use_{fake_};
    int exchanges_ = 0;
};

}  // namespace kiv::test
